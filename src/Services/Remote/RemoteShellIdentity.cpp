/*
 * Formats a remote shell's identity for display and converts it to and from JSON. Both directions
 * share the same five keys and the shell's textual name, so a key changed in toJson must change in
 * fromJson too.
 */
#include "Services/Remote/RemoteShellIdentity.h"

#include <QJsonValue>

QString RemoteShellIdentity::displayName() const
{
    QString shortHost = host;
    // Empty parts are skipped, so ".db1.example.org" still yields "db1".
    for (const QString& part : host.split(QLatin1Char('.'))) {
        if (!part.isEmpty()) {
            shortHost = part;
            break;
        }
    }
    if (user.isEmpty())
        return shortHost;
    if (shortHost.isEmpty())
        return user;
    return user + QLatin1Char('@') + shortHost;
}

QString RemoteShellIdentity::abbreviatedPath(const QString& path) const
{
    // An empty home is a prefix of everything, so without this "/etc" would become "~/etc".
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The slash after the prefix keeps siblings out: with home "/home/al", "/home/alice/x" leaves
    // "ice/x" and stays unchanged.
    if (path.startsWith(home) && path.mid(home.size()).startsWith(QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QJsonObject RemoteShellIdentity::toJson() const
{
    return QJsonObject{
        {QStringLiteral("shell"), RemoteShellScript::shellName(shell)},
        {QStringLiteral("shellVersion"), shellVersion},
        {QStringLiteral("user"), user},
        {QStringLiteral("host"), host},
        {QStringLiteral("home"), home},
    };
}

std::optional<RemoteShellIdentity> RemoteShellIdentity::fromJson(const QJsonObject& object)
{
    // toString() turns a missing or non-text value into an empty string, so types are checked
    // first; empty texts pass.
    for (const char* key : {"shell", "shellVersion", "user", "host", "home"}) {
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    const auto shell = RemoteShellScript::shellNamed(object.value(QLatin1String("shell")).toString());
    if (!shell)
        return std::nullopt;
    RemoteShellIdentity identity;
    identity.shell = *shell;
    identity.shellVersion = object.value(QLatin1String("shellVersion")).toString();
    identity.user = object.value(QLatin1String("user")).toString();
    identity.host = object.value(QLatin1String("host")).toString();
    identity.home = object.value(QLatin1String("home")).toString();
    return identity;
}
