#pragma once

#include "Models/RemoteLaunchDescription.h"
#include "Models/RemoteTransfer.h"
#include "Services/Remote/RemoteShellIdentity.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The remote file-browser state of one session, shown by the sidebar, the terminal pane and
// the banners. The remote coordinator publishes into it; the store creates one per session on
// first use. Only the fields the session views read so far are here; the remote integration
// adds its listings.
//
// Main thread only.
class RemoteSessionState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<RemoteShellIdentity> identity READ identity WRITE setIdentity NOTIFY identityChanged)
    Q_PROPERTY(std::optional<RemoteLaunchDescription> connection READ connection WRITE setConnection NOTIFY connectionChanged)
    Q_PROPERTY(std::optional<QString> workingDirectory READ workingDirectory WRITE setWorkingDirectory NOTIFY workingDirectoryChanged)
    Q_PROPERTY(QList<RemoteTransfer> transfers READ transfers WRITE setTransfers NOTIFY transfersChanged)
    Q_PROPERTY(bool isUnresponsive READ isUnresponsive WRITE setUnresponsive NOTIFY isUnresponsiveChanged)

public:
    explicit RemoteSessionState(QObject* parent = nullptr);
    ~RemoteSessionState() override;

    // Who and where the remote shell is, once its integration reported it.
    std::optional<RemoteShellIdentity> identity() const { return m_identity; }
    void setIdentity(const std::optional<RemoteShellIdentity>& identity);

    // How the current remote session was launched.
    std::optional<RemoteLaunchDescription> connection() const { return m_connection; }
    void setConnection(const std::optional<RemoteLaunchDescription>& connection);

    // The remote shell's current directory as last reported.
    std::optional<QString> workingDirectory() const { return m_workingDirectory; }
    void setWorkingDirectory(const std::optional<QString>& directory);

    // Uploads and downloads, in the order they were requested.
    QList<RemoteTransfer> transfers() const { return m_transfers; }
    void setTransfers(const QList<RemoteTransfer>& transfers);

    // Typed input has had no output for 8 seconds.
    bool isUnresponsive() const { return m_isUnresponsive; }
    void setUnresponsive(bool unresponsive);

    // Back to the state of a session with no remote session.
    void reset();

Q_SIGNALS:
    void identityChanged();
    void connectionChanged();
    void workingDirectoryChanged();
    void transfersChanged();
    void isUnresponsiveChanged();

private:
    std::optional<RemoteShellIdentity> m_identity;
    std::optional<RemoteLaunchDescription> m_connection;
    std::optional<QString> m_workingDirectory;
    QList<RemoteTransfer> m_transfers;
    bool m_isUnresponsive = false;
};
