#pragma once

#include "Models/RemoteLaunchDescription.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class RemoteSessionState;
class RemoteShellChannel;
class SSHPreferences;
class TerminalSessionControlling;

// The remote-session coordinator of one session: it watches the local shell for an ssh or
// mosh client, explains why a connection ended and runs the remote shell integration.
//
// This is the coordinator's outline as the session store uses it. Until the remote
// integration fills it in it recognises nothing: it never finds a client, raises no callback
// and owns no shell channel. Its operations are virtual so that tests can stand in a
// coordinator that does.
//
// The controller is not owned; the store destroys the coordinator before the controller.
// Main thread only.
class RemoteSessionCoordinator : public QObject {
    Q_OBJECT

public:
    // What every coordinator of a run shares (download and edit folders, the channel's
    // configuration). Opaque to the store, which builds it once and hands it to each one.
    struct Environment {
        // The default environment, made from the ssh preferences.
        static Environment live(SSHPreferences& preferences);
    };

    RemoteSessionCoordinator(TerminalSessionControlling* controller, RemoteSessionState* state,
                             const Environment& environment, QObject* parent = nullptr);
    ~RemoteSessionCoordinator() override;

    // A remote session was recognised in the terminal.
    std::function<void(const RemoteLaunchDescription& description)> onConnected;
    // A recognised remote session ended; `reason` explains a lost connection when known.
    std::function<void(const RemoteLaunchDescription& description, const std::optional<QString>& reason)> onDisconnected;

    // The local shell is about to run `command`.
    virtual void noteLocalCommandStarted(const QString& command);
    // The local shell shows its prompt again; a running remote session ends with `exitStatus`.
    virtual void noteLocalPrompt(std::optional<std::int32_t> exitStatus);
    virtual void noteOutput();
    virtual void noteUserInput();
    // The store's once-a-second tick, given only while a client is known.
    virtual void tick(const QDateTime& now);

    // An ssh or mosh client was found in the terminal.
    virtual bool hasClient() const;
    // How the recognised remote session was launched.
    virtual std::optional<RemoteLaunchDescription> launchDescription() const;
    virtual std::optional<QDateTime> lastUserInputAt() const;

    RemoteSessionState* state() const { return m_state; }
    TerminalSessionControlling* controller() const { return m_controller; }
    // The remote shell integration's channel, while it is set up.
    virtual RemoteShellChannel* channel() const;
    // The channel is active with at least one recognised remote integration, so a dropped file
    // can be uploaded instead of typed.
    virtual bool acceptsUploads() const;
    // Uploads local files into `remoteDirectory`; returns the items it skipped.
    virtual QStringList requestUpload(const QStringList& localPaths, const QString& remoteDirectory);

    // Cancels a queued or running transfer on the shell channel, when there is one.
    virtual void cancelTransfer(const QString& transferID);

    // The user chose to keep waiting for a server that stopped answering: the unresponsive
    // mark goes, and the last typed input is forgotten, so the watch starts again only with
    // the next keystroke.
    virtual void keepWaiting();
    // SIGTERM to a known client, and SIGKILL two seconds later if it is still there.
    virtual void disconnect();
    // Cancels pending probes and tears the remote session down without a callback.
    virtual void shutdown();

private:
    TerminalSessionControlling* m_controller;
    RemoteSessionState* m_state;
    Environment m_environment;
};
