/*
 * Holds the state of one session and tells observers when it changes. Each setter here passes its
 * field and its change signal to the shared assign helper, which compares, stores and then emits.
 * A setter touches its own field alone, so keeping related properties consistent, such as running
 * and exit status, is up to the caller.
 */
#include "Models/TerminalSession.h"

namespace {

// Assigns `value` to `field` and announces it, only when it differs.
template <typename T, typename Signal>
void assign(TerminalSession* session, T& field, const T& value, Signal signal)
{
    // Also ends feedback loops: a slot that writes the same value back returns here without
    // another signal.
    if (field == value)
        return;
    // Stored before the signal, so a directly connected slot that calls the getter sees the new
    // value.
    field = value;
    Q_EMIT(session->*signal)();
}

} // namespace

// Fields are set directly, so construction emits nothing. The creation time is copied rather than
// moved because it fills two fields.
TerminalSession::TerminalSession(Setup setup, QObject* parent)
    : QObject(parent)
    , m_id(setup.id)
    , m_name(std::move(setup.name))
    , m_currentDirectory(std::move(setup.currentDirectory))
    , m_lastActivityAt(setup.createdAt)
    , m_codebaseRoot(std::move(setup.codebaseRoot))
    , m_prefersCodebaseExpanded(setup.prefersCodebaseExpanded)
    , m_expandedCodebaseRelativePaths(std::move(setup.expandedCodebaseRelativePaths))
    , m_shellStartedAt(setup.createdAt)
{
}

TerminalSession::~TerminalSession() = default;

void TerminalSession::setName(const QString& name)
{
    assign(this, m_name, name, &TerminalSession::nameChanged);
}

void TerminalSession::setCurrentDirectory(const QString& path)
{
    assign(this, m_currentDirectory, path, &TerminalSession::currentDirectoryChanged);
}

void TerminalSession::setActivityState(SessionActivityState state)
{
    assign(this, m_activityState, state, &TerminalSession::activityStateChanged);
}

void TerminalSession::setRunning(bool running)
{
    assign(this, m_isRunning, running, &TerminalSession::isRunningChanged);
}

void TerminalSession::setDropTargeted(bool targeted)
{
    assign(this, m_isDropTargeted, targeted, &TerminalSession::isDropTargetedChanged);
}

void TerminalSession::setCodebaseRoot(const std::optional<SessionCodebaseRoot>& root)
{
    // Optionals compare by presence first, so clearing an absent root emits nothing, while setting
    // or clearing one does.
    assign(this, m_codebaseRoot, root, &TerminalSession::codebaseRootChanged);
}

void TerminalSession::setPrefersCodebaseExpanded(bool expanded)
{
    assign(this, m_prefersCodebaseExpanded, expanded, &TerminalSession::prefersCodebaseExpandedChanged);
}

void TerminalSession::setExpandedCodebaseRelativePaths(const QSet<QString>& paths)
{
    // Sets compare by content, so the same folders inserted in another order count as no change.
    assign(this, m_expandedCodebaseRelativePaths, paths, &TerminalSession::expandedCodebaseRelativePathsChanged);
}

void TerminalSession::setCurrentCommand(const QString& command)
{
    assign(this, m_currentCommand, command, &TerminalSession::currentCommandChanged);
}

void TerminalSession::setSSH(bool isSSH)
{
    // Leaves the remote name, the reconnect offer and the earlier name as they are; callers reset
    // those separately.
    assign(this, m_isSSH, isSSH, &TerminalSession::isSSHChanged);
}

void TerminalSession::setRemoteDisplayName(const std::optional<QString>& name)
{
    assign(this, m_remoteDisplayName, name, &TerminalSession::remoteDisplayNameChanged);
}

void TerminalSession::setReconnectOffer(const std::optional<RemoteReconnectOffer>& offer)
{
    assign(this, m_reconnectOffer, offer, &TerminalSession::reconnectOfferChanged);
}

void TerminalSession::setNameLockedByUser(bool locked)
{
    assign(this, m_nameLockedByUser, locked, &TerminalSession::nameLockedByUserChanged);
}

void TerminalSession::setTopic(const std::optional<SessionTopic>& topic)
{
    assign(this, m_topic, topic, &TerminalSession::topicChanged);
}

void TerminalSession::setExitStatus(const std::optional<SessionExitStatus>& status)
{
    // Does not change the running flag; passing an empty optional removes the status again.
    assign(this, m_exitStatus, status, &TerminalSession::exitStatusChanged);
}
