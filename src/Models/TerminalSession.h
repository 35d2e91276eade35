#pragma once

#include "Models/RemoteReconnectOffer.h"
#include "Models/SessionActivityState.h"
#include "Models/SessionCodebaseRoot.h"
#include "Models/SessionExitStatus.h"
#include "Models/SessionTopic.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the sidebar: a login shell in its own pseudo-terminal, its working directory,
// activity, remote state, pinned codebase folder and, once the shell has ended, its exit status.
//
// A session is a plain observable record. Every property with a change signal announces a real
// change only (assigning the current value emits nothing). The store's operations write it;
// views observe it. Its shell controller, remote coordinator, codebase tree state and command
// recorder live in the store's tables keyed by `id`, not here.
//
// Main thread only.
class TerminalSession final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString currentDirectory READ currentDirectory WRITE setCurrentDirectory NOTIFY currentDirectoryChanged)
    Q_PROPERTY(SessionActivityState activityState READ activityState WRITE setActivityState NOTIFY activityStateChanged)
    Q_PROPERTY(bool isRunning READ isRunning WRITE setRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setDropTargeted NOTIFY isDropTargetedChanged)
    Q_PROPERTY(std::optional<SessionCodebaseRoot> codebaseRoot READ codebaseRoot WRITE setCodebaseRoot NOTIFY codebaseRootChanged)
    Q_PROPERTY(bool prefersCodebaseExpanded READ prefersCodebaseExpanded WRITE setPrefersCodebaseExpanded NOTIFY prefersCodebaseExpandedChanged)
    Q_PROPERTY(QSet<QString> expandedCodebaseRelativePaths READ expandedCodebaseRelativePaths WRITE setExpandedCodebaseRelativePaths NOTIFY expandedCodebaseRelativePathsChanged)
    Q_PROPERTY(QString currentCommand READ currentCommand WRITE setCurrentCommand NOTIFY currentCommandChanged)
    Q_PROPERTY(bool isSSH READ isSSH WRITE setSSH NOTIFY isSSHChanged)
    Q_PROPERTY(std::optional<QString> remoteDisplayName READ remoteDisplayName WRITE setRemoteDisplayName NOTIFY remoteDisplayNameChanged)
    Q_PROPERTY(std::optional<RemoteReconnectOffer> reconnectOffer READ reconnectOffer WRITE setReconnectOffer NOTIFY reconnectOfferChanged)
    Q_PROPERTY(bool nameLockedByUser READ nameLockedByUser WRITE setNameLockedByUser NOTIFY nameLockedByUserChanged)
    Q_PROPERTY(std::optional<SessionTopic> topic READ topic WRITE setTopic NOTIFY topicChanged)
    Q_PROPERTY(std::optional<SessionExitStatus> exitStatus READ exitStatus WRITE setExitStatus NOTIFY exitStatusChanged)

public:
    // What a session is built with; everything else starts at its initial value (idle, not
    // running, no remote state, no exit status, name not locked).
    struct Setup {
        QUuid id;
        QString name;
        QString currentDirectory;  // absolute path of a folder
        // The creation time: the first `lastActivityAt` and `shellStartedAt`.
        QDateTime createdAt;
        std::optional<SessionCodebaseRoot> codebaseRoot;
        bool prefersCodebaseExpanded = true;
        QSet<QString> expandedCodebaseRelativePaths;
    };

    explicit TerminalSession(Setup setup, QObject* parent = nullptr);
    ~TerminalSession() override;

    QUuid id() const { return m_id; }

    QString name() const { return m_name; }
    void setName(const QString& name);

    // The shell's working directory, an absolute path.
    QString currentDirectory() const { return m_currentDirectory; }
    void setCurrentDirectory(const QString& path);

    SessionActivityState activityState() const { return m_activityState; }
    void setActivityState(SessionActivityState state);

    bool isRunning() const { return m_isRunning; }
    void setRunning(bool running);

    // A file drag hovers over this session's terminal.
    bool isDropTargeted() const { return m_isDropTargeted; }
    void setDropTargeted(bool targeted);

    // Time of the latest terminal output (not announced).
    QDateTime lastActivityAt() const { return m_lastActivityAt; }
    void setLastActivityAt(const QDateTime& time) { m_lastActivityAt = time; }

    std::optional<SessionCodebaseRoot> codebaseRoot() const { return m_codebaseRoot; }
    void setCodebaseRoot(const std::optional<SessionCodebaseRoot>& root);

    bool prefersCodebaseExpanded() const { return m_prefersCodebaseExpanded; }
    void setPrefersCodebaseExpanded(bool expanded);

    // Expanded folders of the codebase tree, relative to the tree root.
    QSet<QString> expandedCodebaseRelativePaths() const { return m_expandedCodebaseRelativePaths; }
    void setExpandedCodebaseRelativePaths(const QSet<QString>& paths);

    // The command line being typed at the local prompt.
    QString currentCommand() const { return m_currentCommand; }
    void setCurrentCommand(const QString& command);

    // A remote (ssh or mosh) session is recognised in this terminal.
    bool isSSH() const { return m_isSSH; }
    void setSSH(bool isSSH);

    std::optional<QString> remoteDisplayName() const { return m_remoteDisplayName; }
    void setRemoteDisplayName(const std::optional<QString>& name);

    std::optional<RemoteReconnectOffer> reconnectOffer() const { return m_reconnectOffer; }
    void setReconnectOffer(const std::optional<RemoteReconnectOffer>& offer);

    // The name before a remote destination's name was given automatically (not announced).
    // While `isSSH` holds, the session list file stores this name instead of `name`.
    std::optional<QString> nameBeforeRemote() const { return m_nameBeforeRemote; }
    void setNameBeforeRemote(const std::optional<QString>& name) { m_nameBeforeRemote = name; }

    // The user locked the name: no automatic renaming.
    bool nameLockedByUser() const { return m_nameLockedByUser; }
    void setNameLockedByUser(bool locked);

    // The latest topic of the session's recent commands, absent until one was computed; never
    // stored.
    std::optional<SessionTopic> topic() const { return m_topic; }
    void setTopic(const std::optional<SessionTopic>& topic);

    // Set when the shell ended and the session stays open (the exit banner).
    std::optional<SessionExitStatus> exitStatus() const { return m_exitStatus; }
    void setExitStatus(const std::optional<SessionExitStatus>& status);

    // When the current shell was started (not announced).
    QDateTime shellStartedAt() const { return m_shellStartedAt; }
    void setShellStartedAt(const QDateTime& time) { m_shellStartedAt = time; }

Q_SIGNALS:
    void nameChanged();
    void currentDirectoryChanged();
    void activityStateChanged();
    void isRunningChanged();
    void isDropTargetedChanged();
    void codebaseRootChanged();
    void prefersCodebaseExpandedChanged();
    void expandedCodebaseRelativePathsChanged();
    void currentCommandChanged();
    void isSSHChanged();
    void remoteDisplayNameChanged();
    void reconnectOfferChanged();
    void nameLockedByUserChanged();
    void topicChanged();
    void exitStatusChanged();

private:
    const QUuid m_id;
    QString m_name;
    QString m_currentDirectory;
    SessionActivityState m_activityState = SessionActivityState::Idle;
    bool m_isRunning = false;
    bool m_isDropTargeted = false;
    QDateTime m_lastActivityAt;
    std::optional<SessionCodebaseRoot> m_codebaseRoot;
    bool m_prefersCodebaseExpanded = true;
    QSet<QString> m_expandedCodebaseRelativePaths;
    QString m_currentCommand;
    bool m_isSSH = false;
    std::optional<QString> m_remoteDisplayName;
    std::optional<RemoteReconnectOffer> m_reconnectOffer;
    std::optional<QString> m_nameBeforeRemote;
    bool m_nameLockedByUser = false;
    std::optional<SessionTopic> m_topic;
    std::optional<SessionExitStatus> m_exitStatus;
    QDateTime m_shellStartedAt;
};
