#include "Models/RemoteSessionState.h"

RemoteSessionState::RemoteSessionState(QObject* parent)
    : QObject(parent)
{
}

RemoteSessionState::~RemoteSessionState() = default;

void RemoteSessionState::setIdentity(const std::optional<RemoteShellIdentity>& identity)
{
    if (m_identity == identity)
        return;
    m_identity = identity;
    Q_EMIT identityChanged();
}

void RemoteSessionState::setConnection(const std::optional<RemoteLaunchDescription>& connection)
{
    if (m_connection == connection)
        return;
    m_connection = connection;
    Q_EMIT connectionChanged();
}

void RemoteSessionState::setWorkingDirectory(const std::optional<QString>& directory)
{
    if (m_workingDirectory == directory)
        return;
    m_workingDirectory = directory;
    Q_EMIT workingDirectoryChanged();
}

void RemoteSessionState::setTransfers(const QList<RemoteTransfer>& transfers)
{
    if (m_transfers == transfers)
        return;
    m_transfers = transfers;
    Q_EMIT transfersChanged();
}

void RemoteSessionState::setUnresponsive(bool unresponsive)
{
    if (m_isUnresponsive == unresponsive)
        return;
    m_isUnresponsive = unresponsive;
    Q_EMIT isUnresponsiveChanged();
}

void RemoteSessionState::reset()
{
    setIdentity(std::nullopt);
    setConnection(std::nullopt);
    setWorkingDirectory(std::nullopt);
    setTransfers({});
    setUnresponsive(false);
}
