#include "Views/SessionDisplayText.h"

#include "Models/RemoteSessionState.h"
#include "Models/TerminalSession.h"

namespace SessionDisplayText {

QString abbreviatedLocalPath(const QString& path, const QString& home)
{
    if (home.isEmpty())
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString directory(const TerminalSession& session, const RemoteSessionState* remote, const QString& home)
{
    if (!session.isSSH())
        return abbreviatedLocalPath(session.currentDirectory(), home);
    // The remote shell's identity, once the integration reports it, names the host first.
    const QString host = session.remoteDisplayName().value_or(QStringLiteral("remote"));
    const std::optional<QString> workingDirectory = remote ? remote->workingDirectory() : std::nullopt;
    if (!workingDirectory)
        return host;
    return host + QLatin1Char(':') + *workingDirectory;
}

QString remoteBadgeHelp(const TerminalSession& session, const RemoteSessionState* remote)
{
    QString target;
    if (remote && remote->connection() && remote->connection()->destination && !remote->connection()->destination->isEmpty())
        target = *remote->connection()->destination;
    else if (session.remoteDisplayName())
        target = *session.remoteDisplayName();
    else
        target = QStringLiteral("a remote host");
    return QStringLiteral("Connected to ") + target;
}

} // namespace SessionDisplayText
