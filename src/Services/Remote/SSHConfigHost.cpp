#include "Services/Remote/SSHConfigHost.h"

std::optional<QString> SSHConfigHost::detail() const
{
    const bool hasUser = user && !user->isEmpty();
    const bool hasHost = hostName && !hostName->isEmpty();
    QString base;
    if (hasUser && hasHost)
        base = *user + QLatin1Char('@') + *hostName;
    else if (hasUser)
        base = *user;
    else if (hasHost)
        base = *hostName;
    if (port && *port != 22)
        base += base.isEmpty() ? QStringLiteral("port %1").arg(*port) : QStringLiteral(":%1").arg(*port);
    if (proxyJump && !proxyJump->isEmpty() && proxyJump->compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
        base += (base.isEmpty() ? QStringLiteral("via ") : QStringLiteral(" via ")) + *proxyJump;
    if (base.isEmpty())
        return std::nullopt;
    return base;
}

QJsonObject SSHConfigHost::toJson() const
{
    QJsonObject object{{QStringLiteral("alias"), alias}};
    if (hostName)
        object.insert(QStringLiteral("hostName"), *hostName);
    if (user)
        object.insert(QStringLiteral("user"), *user);
    if (port)
        object.insert(QStringLiteral("port"), *port);
    if (proxyJump)
        object.insert(QStringLiteral("proxyJump"), *proxyJump);
    return object;
}

std::optional<SSHConfigHost> SSHConfigHost::fromJson(const QJsonObject& object)
{
    const QJsonValue alias = object.value(QStringLiteral("alias"));
    if (!alias.isString())
        return std::nullopt;
    SSHConfigHost host;
    host.alias = alias.toString();
    bool valid = true;
    const auto text = [&](const char* key, std::optional<QString>& into) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return;
        if (!value.isString())
            valid = false;
        else
            into = value.toString();
    };
    text("hostName", host.hostName);
    text("user", host.user);
    text("proxyJump", host.proxyJump);
    const QJsonValue port = object.value(QStringLiteral("port"));
    if (!port.isUndefined() && !port.isNull()) {
        const double number = port.toDouble(0.5);
        if (!port.isDouble() || number != static_cast<double>(static_cast<qint64>(number)))
            valid = false;
        else
            host.port = static_cast<qint64>(number);
    }
    if (!valid)
        return std::nullopt;
    return host;
}
