#include "Services/SessionStore.h"

#include "Models/RemoteSessionState.h"
#include "Models/SessionCodebaseState.h"
#include "Models/TerminalSession.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"
#include "Services/AutocompleteEngine.h"
#include "Services/CanonicalPath.h"
#include "Services/CodebaseRelativePaths.h"
#include "Services/DropCommandBuilder.h"
#include "Services/Remote/SSHHostDirectory.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/SandboxFolderAccess.h"
#include "Services/SessionCommandRecorder.h"
#include "Services/SessionPersistence.h"
#include "Services/SessionStorage.h"
#include "Services/SessionTopicAnalyzer.h"
#include "Services/SystemPowerSource.h"
#include "Services/TerminalProcessController.h"
#include "Services/TerminalSessionControlling.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcSessionStore, "Quillora.SessionStore")

constexpr qreal defaultFontSize = 13;
constexpr qreal minimumFontSize = 10;
constexpr qreal maximumFontSize = 30;
constexpr auto persistDebounce = 500ms;
constexpr auto idleTickInterval = 1000ms;
constexpr auto topicDebounce = 1500ms;
// A session's shell counts as idle after this much silence (exactly this much is still active).
constexpr double idleAfterSeconds = 5.0;
// A clean exit closes the session only when the shell ran at least this long, so a shell that
// fails at start keeps its banner.
constexpr double autoCloseMinimumUptimeSeconds = 3.0;

qreal clampedFontSize(qreal size)
{
    return std::clamp(size, minimumFontSize, maximumFontSize);
}

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

bool isControlCharacter(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

bool holdsControlCharacter(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    return std::any_of(characters.begin(), characters.end(), [](uint c) { return isControlCharacter(c); });
}

bool isOnlyControlKeys(const QByteArray& keys)
{
    return std::all_of(keys.begin(), keys.end(), [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value < 0x20 || value == 0x7f;
    });
}

// Emulator state a program can leave behind when it dies without cleaning up: reset before a
// new shell starts below the old output, so the prompt is readable and keys reach it plainly.
const QByteArray modeResetSequence = QByteArrayLiteral(
    "\x1b[0m"                                                       // character attributes
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l" // mouse tracking
    "\x1b[?2004l"                                                   // bracketed paste
    "\x1b[?1l");                                                    // cursor keys

void clearCallbacks(TerminalSessionControlling& controller)
{
    controller.onStateChange = nullptr;
    controller.onDirectoryChange = nullptr;
    controller.onOutput = nullptr;
    controller.onCommandExecuted = nullptr;
    controller.onCurrentCommandUpdate = nullptr;
    controller.onLocalPrompt = nullptr;
    controller.onUserInput = nullptr;
    controller.onAmbientColorChange = nullptr;
    controller.onProcessExit = nullptr;
}

} // namespace

SessionStore::SessionStore()
    : SessionStore(Options())
{
}

SessionStore::SessionStore(Options options, QObject* parent)
    : QObject(parent)
    , m_clock(options.clock ? options.clock : &Clock::system())
    , m_defaults(options.defaults ? options.defaults : &UserDefaults::standard())
    , m_controllerFactory(std::move(options.controllerFactory))
    , m_foregroundJobResolver(std::move(options.foregroundJobResolver))
    , m_coordinatorFactory(std::move(options.coordinatorFactory))
    , m_topicAnalyzer(std::move(options.topicAnalyzer))
    , m_snapshotWriter(std::move(options.snapshotWriter))
    , m_isLowPowerModeEnabled(std::move(options.isLowPowerModeEnabled))
    , m_terminalFocusToken(QUuid::createUuid())
    , m_terminalFontChoice(options.terminalFontChoice)
    , m_terminalFontSize(clampedFontSize(options.terminalFontSize.value_or(defaultFontSize)))
    , m_terminalRendererMode(options.terminalRendererMode)
    , m_terminalFrameRatePolicy(options.terminalFrameRatePolicy)
    , m_terminalAllowsClipboardWrite(options.terminalAllowsClipboardWrite)
{
    m_persistQueue = std::make_unique<SerialQueue>(QStringLiteral("com.quillora.sessionpersistence"));
    m_persistTimer = m_clock->createTimer();
    m_persistTimer->setSingleShot(true);
    m_persistTimer->setCallback([this] { writeSnapshot(makePersistenceSnapshot(), false); });

    m_autoRenameEnabled = m_defaults->boolValue(QString::fromLatin1(autoRenameDefaultsKey)).value_or(true);

    if (!m_foregroundJobResolver)
        m_foregroundJobResolver = [](int fd, pid_t pid) { return SessionForegroundJob::resolve(fd, pid); };
    if (!m_coordinatorFactory) {
        m_coordinatorFactory = [](TerminalSessionControlling* controller, RemoteSessionState* state,
                                  const RemoteSessionCoordinator::Environment& environment) {
            return std::make_unique<RemoteSessionCoordinator>(controller, state, environment);
        };
    }
    if (!m_topicAnalyzer) {
        m_topicAnalyzer = [clock = m_clock](const QStringList& commands, const QString& currentDirectory) {
            return SessionTopicAnalyzer(clock).analyze({commands, currentDirectory});
        };
    }
    if (!m_snapshotWriter) {
        m_snapshotWriter = [](const SessionPersistenceSnapshot& snapshot, const QString& path) {
            return SessionPersistence::save(snapshot, path);
        };
    }
    if (!m_isLowPowerModeEnabled) {
        m_isLowPowerModeEnabled = [] {
            static SystemPowerSource* const source = new SystemPowerSource;
            return source->isLowPowerModeEnabled();
        };
    }
    BootstrapConfigurationProvider bootstrapConfigurationProvider = std::move(options.bootstrapConfigurationProvider);
    if (!bootstrapConfigurationProvider) {
        bootstrapConfigurationProvider = [](const QString& appSupportDirectory) {
            return TerminalBootstrapConfiguration::resolve(appSupportDirectory);
        };
    }
    if (!m_controllerFactory) {
        m_controllerFactory = [](const ControllerSetup& setup) -> std::unique_ptr<TerminalSessionControlling> {
            return std::make_unique<TerminalProcessController>(setup.directory, setup.bootstrapConfiguration,
                                                               setup.fontChoice, setup.fontSize, setup.rendererMode);
        };
    }

    const bool explicitSupportFolder = options.appSupportDirectory.has_value();
    m_appSupportDirectory = options.appSupportDirectory.value_or(defaultAppSupportDirectory());
    const QDir support(m_appSupportDirectory);
    m_sessionsFilePath = support.filePath(QStringLiteral("sessions.json"));
    m_legacyHistoryFilePath = support.filePath(QStringLiteral("history.txt"));
    m_bootstrapConfiguration = bootstrapConfigurationProvider(m_appSupportDirectory);

    m_sshPreferences = options.sshPreferences ? options.sshPreferences : &SSHPreferences::shared();
    const QString home = SandboxFolderAccess::effectiveHomeDirectory();
    QString sshConfigPath;
    if (options.sshConfigPath)
        sshConfigPath = *options.sshConfigPath;
    else if (!explicitSupportFolder)
        sshConfigPath = QDir(home).filePath(QStringLiteral(".ssh/config"));
    else
        sshConfigPath = support.filePath(QStringLiteral("ssh_config"));
    m_hostDirectory = std::make_unique<SSHHostDirectory>(m_appSupportDirectory, sshConfigPath, home);
    m_remoteEnvironment = options.remoteEnvironment.value_or(RemoteSessionCoordinator::Environment::live(*m_sshPreferences));
    // The coordinators measure with the store's clock, which also gives their ticks.
    if (!m_remoteEnvironment.clock)
        m_remoteEnvironment.clock = m_clock;
    // An edit copy for an editor that needs a terminal opens in a session of its own.
    if (!m_remoteEnvironment.runInNewSession) {
        const QPointer<SessionStore> store(this);
        m_remoteEnvironment.runInNewSession = [store](const QString& commandLine, const QString& name) {
            if (TerminalSession* const session = store ? store->createSession(name) : nullptr)
                store->typeLaunchCommand(session->id(), commandLine);
        };
    }

    m_codebaseTree = std::make_unique<CodebaseTreeService>(*this, std::move(options.codebaseTree));

    bootstrapStorage();
    if (m_bootstrapConfiguration)
        AutocompleteEngine::shared().setSuggestionPanelFlagPath(m_bootstrapConfiguration->suggestionPanelFlagPath());
    loadSessions();
    if (m_sessions.isEmpty())
        createSession(QStringLiteral("Terminal 1"));
    if (!m_selectedSessionID && !m_sessions.isEmpty())
        setSelectedSessionID(m_sessions.first()->id());
    startIdleCheckTimer();
}

SessionStore::~SessionStore()
{
    m_idleCheckTimer.reset();
    m_persistTimer.reset();
    m_topicTimers.clear();
    for (auto& [id, controller] : m_controllers) {
        Q_UNUSED(id)
        clearCallbacks(*controller);
    }
}

QString SessionStore::defaultAppSupportDirectory()
{
    return AppPaths::applicationSupport();
}

QString SessionStore::restoredDirectory(const QString& storedPath)
{
    const QFileInfo info(storedPath);
    if (info.isAbsolute() && info.isDir()) {
        if (const auto canonical = CanonicalPath::resolvedCanonicalPath(storedPath); canonical && !canonical->isEmpty())
            return *canonical;
        return storedPath;
    }
    return SandboxFolderAccess::effectiveHomeDirectory();
}

QSet<QString> SessionStore::sanitizedExpandedRelativePaths(const QStringList& stored)
{
    return CodebaseRelativePaths::sanitizedExpandedRelativePaths(stored);
}

// Start-up.

void SessionStore::bootstrapStorage()
{
    SessionStorage::bootstrapStorage(m_appSupportDirectory, m_legacyHistoryFilePath, m_bootstrapConfiguration);
}

void SessionStore::loadSessions()
{
    const QDateTime now = m_clock->now();
    const SessionPersistence::LoadResult result = SessionPersistence::load(m_sessionsFilePath, now);
    m_savingSuspended = result.mustNotOverwrite();
    if (result.outcome != SessionPersistence::LoadOutcome::Loaded)
        return;

    QList<TerminalSession*> restored;
    QList<TerminalSessionRecord> used;
    QSet<QUuid> seen;
    for (const TerminalSessionRecord& record : result.snapshot.sessions) {
        // Every per-session table is keyed by id, so a repeated id keeps only its first record.
        if (seen.contains(record.id)) {
            qCWarning(lcSessionStore, "Skipped a repeated session id in the sessions file");
            continue;
        }
        seen.insert(record.id);
        used.append(record);
        TerminalSession::Setup setup;
        setup.id = record.id;
        setup.name = record.name;
        setup.currentDirectory = restoredDirectory(record.currentDirectoryPath);
        setup.createdAt = now;
        setup.codebaseRoot = record.codebaseRoot();
        setup.prefersCodebaseExpanded = record.prefersCodebaseExpanded;
        setup.expandedCodebaseRelativePaths = sanitizedExpandedRelativePaths(record.expandedCodebaseRelativePaths);
        auto* session = new TerminalSession(setup, this);
        session->setNameLockedByUser(record.nameLockedByUser);
        restored.append(session);
    }
    if (restored.isEmpty())
        return;
    m_sessions = restored;
    Q_EMIT sessionsChanged();

    // The stored selection counts only when it names a restored session.
    const auto stored = result.snapshot.selectedSessionID;
    setSelectedSessionID(stored && seen.contains(*stored) ? *stored : m_sessions.first()->id());

    for (TerminalSession* session : restored) {
        m_codebaseStates[session->id()] = std::make_unique<SessionCodebaseState>();
        attachController(session);
    }
    // Only the records that became sessions: a skipped repeat must not type its launch command
    // into the session of the same id.
    for (const TerminalSessionRecord& record : used) {
        if (!record.remoteLaunchCommand || record.remoteLaunchCommand->isEmpty())
            continue;
        if (TerminalSession* session = this->session(record.id))
            offerRelaunchReconnect(session, record.remoteDisplayName.value_or(*record.remoteLaunchCommand), *record.remoteLaunchCommand);
    }
    warmCodebaseRootScopes();
}

void SessionStore::startIdleCheckTimer()
{
    m_idleCheckTimer = m_clock->createTimer();
    m_idleCheckTimer->setSingleShot(false);
    m_idleCheckTimer->setCallback([this] { refreshActivityStates(m_clock->now()); });
    m_idleCheckTimer->start(idleTickInterval);
}

// Published state.

void SessionStore::requestTerminalFocus()
{
    m_terminalFocusToken = QUuid::createUuid();
    Q_EMIT terminalFocusTokenChanged();
}

void SessionStore::setShowingConnectSheet(bool showing)
{
    if (m_isShowingConnectSheet == showing)
        return;
    m_isShowingConnectSheet = showing;
    Q_EMIT isShowingConnectSheetChanged();
}

AmbientTerminalColor SessionStore::ambientColor(const QUuid& sessionID) const
{
    return m_ambientColors.value(sessionID, AmbientTerminalColor::neutral());
}

void SessionStore::setAutoRenameEnabled(bool enabled)
{
    m_defaults->setBool(QString::fromLatin1(autoRenameDefaultsKey), enabled);
    if (m_autoRenameEnabled == enabled)
        return;
    m_autoRenameEnabled = enabled;
    Q_EMIT autoRenameEnabledChanged();
}

void SessionStore::setSelectedSessionID(const std::optional<QUuid>& id)
{
    if (m_selectedSessionID == id)
        return;
    m_selectedSessionID = id;
    // Suggestions for the selected session are predicted in its working directory.
    if (const TerminalSession* selected = selectedSession())
        AutocompleteEngine::shared().setCurrentCWD(selected->currentDirectory());
    Q_EMIT selectedSessionIDChanged();
}

void SessionStore::setPendingClose(const std::optional<QUuid>& id, const std::optional<QString>& jobName)
{
    if (m_pendingCloseSessionID != id) {
        m_pendingCloseSessionID = id;
        Q_EMIT pendingCloseSessionIDChanged();
    }
    if (m_pendingCloseJobName != jobName) {
        m_pendingCloseJobName = jobName;
        Q_EMIT pendingCloseJobNameChanged();
    }
}

// Lookups.

qsizetype SessionStore::indexOfSession(const QUuid& id) const
{
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(), [&](TerminalSession* s) { return s->id() == id; });
    return found == m_sessions.end() ? -1 : std::distance(m_sessions.begin(), found);
}

TerminalSession* SessionStore::session(const QUuid& id) const
{
    const qsizetype index = indexOfSession(id);
    return index < 0 ? nullptr : m_sessions.at(index);
}

TerminalSession* SessionStore::selectedSession() const
{
    return m_selectedSessionID ? session(*m_selectedSessionID) : nullptr;
}

std::optional<pid_t> SessionStore::selectedSessionProcessID() const
{
    const TerminalSession* selected = selectedSession();
    TerminalSessionControlling* controller = selected ? this->controller(selected->id()) : nullptr;
    if (!controller || !controller->isShellRunning())
        return std::nullopt;
    return controller->shellProcessIdentifier();
}

ObservableTerminalView* SessionStore::terminalView(const QUuid& sessionID) const
{
    TerminalSessionControlling* controller = this->controller(sessionID);
    return controller ? controller->terminalView() : nullptr;
}

TerminalSessionControlling* SessionStore::controller(const QUuid& sessionID) const
{
    const auto found = m_controllers.find(sessionID);
    return found == m_controllers.end() ? nullptr : found->second.get();
}

RemoteSessionCoordinator* SessionStore::remoteCoordinator(const QUuid& sessionID) const
{
    const auto found = m_remoteCoordinators.find(sessionID);
    return found == m_remoteCoordinators.end() ? nullptr : found->second.get();
}

RemoteSessionState* SessionStore::remoteState(const QUuid& sessionID)
{
    std::unique_ptr<RemoteSessionState>& state = m_remoteStates[sessionID];
    if (!state)
        state = std::make_unique<RemoteSessionState>();
    return state.get();
}

SessionCommandRecorder* SessionStore::commandRecorder(const QUuid& sessionID) const
{
    const auto found = m_sessionRecorders.find(sessionID);
    return found == m_sessionRecorders.end() ? nullptr : found->second.get();
}

// Controller wiring.

void SessionStore::attachController(TerminalSession* session)
{
    const QUuid id = session->id();
    std::unique_ptr<TerminalSessionControlling> made = m_controllerFactory(
        {session->currentDirectory(), m_bootstrapConfiguration, m_terminalFontChoice, m_terminalFontSize, m_terminalRendererMode});
    if (!made)
        return;
    TerminalSessionControlling* controller = made.get();
    session->setShellStartedAt(m_clock->now());

    RemoteSessionState* state = remoteState(id);
    std::unique_ptr<RemoteSessionCoordinator> coordinator = m_coordinatorFactory(controller, state, m_remoteEnvironment);
    installControllerCallbacks(session, controller, coordinator.get());
    m_remoteCoordinators[id] = std::move(coordinator);
    m_controllers[id] = std::move(made);

    applyDisplaySettings(controller);
    if (!m_codebaseStates[id])
        m_codebaseStates[id] = std::make_unique<SessionCodebaseState>();
    const bool running = controller->isShellRunning();
    session->setRunning(running);
    session->setActivityState(running ? SessionActivityState::Active : SessionActivityState::Idle);
    refreshCurrentDirectoryHighlight(id);
    installRecorderForTopicAnalysis(session);
    // The shell starts in the session's folder; its first report of it changes nothing.
    if (m_selectedSessionID == id)
        AutocompleteEngine::shared().setCurrentCWD(session->currentDirectory());
}

void SessionStore::installControllerCallbacks(TerminalSession* session, TerminalSessionControlling* controller,
                                              RemoteSessionCoordinator* coordinator)
{
    // Controllers and coordinators belong to the store, so `this` outlives their callbacks;
    // the session and the coordinator are looked up again, since either may be gone.
    const QPointer<TerminalSession> guarded(session);
    const QUuid id = session->id();

    controller->onStateChange = [guarded](bool running) {
        if (!guarded)
            return;
        guarded->setRunning(running);
        guarded->setActivityState(running ? SessionActivityState::Active : SessionActivityState::Idle);
    };
    controller->onProcessExit = [this, guarded](std::optional<int> rawStatus) {
        if (guarded)
            handleShellExit(guarded, rawStatus);
    };
    controller->onDirectoryChange = [this, guarded](const QString& directory) {
        if (guarded)
            handleDirectoryChange(guarded, directory);
    };
    if (coordinator) {
        coordinator->onConnected = [this, guarded](const RemoteLaunchDescription& description) {
            if (guarded)
                remoteSessionConnected(guarded, description);
        };
        coordinator->onDisconnected = [this, guarded](const RemoteLaunchDescription& description,
                                                      const std::optional<QString>& reason) {
            if (guarded)
                remoteSessionDisconnected(guarded, description, reason);
        };
    }
    controller->onCommandExecuted = [this, guarded](const QString& command) {
        if (guarded)
            handleCommandExecuted(guarded, command);
    };
    controller->onCurrentCommandUpdate = [this, guarded, id](const QString& line) {
        if (!guarded)
            return;
        guarded->setCurrentCommand(line);
        // The line editor has started reading the line after the prompt: a launch command
        // can be typed now without the terminal echoing it.
        if (const auto pending = m_pendingLaunchCommands.find(id);
            pending != m_pendingLaunchCommands.end() && pending->second.promptSeen)
            typePendingLaunchCommand(id);
    };
    controller->onLocalPrompt = [this, id](std::optional<std::int32_t> status) {
        m_sessionsAtPrompt.insert(id);
        if (RemoteSessionCoordinator* coordinator = remoteCoordinator(id))
            coordinator->noteLocalPrompt(status);
        if (const auto pending = m_pendingLaunchCommands.find(id); pending != m_pendingLaunchCommands.end())
            pending->second.promptSeen = true;
    };
    controller->onUserInput = [this, id] {
        if (RemoteSessionCoordinator* coordinator = remoteCoordinator(id))
            coordinator->noteUserInput();
    };
    controller->onOutput = [this, guarded, id] {
        if (guarded)
            guarded->setLastActivityAt(m_clock->now());
        if (RemoteSessionCoordinator* coordinator = remoteCoordinator(id))
            coordinator->noteOutput();
    };
    controller->onAmbientColorChange = [this, guarded, id](const AmbientTerminalColor& color) {
        if (!guarded)
            return;
        const auto current = m_ambientColors.constFind(id);
        if (current != m_ambientColors.constEnd() && *current == color)
            return;
        m_ambientColors.insert(id, color);
        Q_EMIT ambientColorsChanged();
    };
}

void SessionStore::applyDisplaySettings(TerminalSessionControlling* controller)
{
    controller->applyTerminalAppearance(m_terminalAppearance);
    controller->setMaximumFrameRate(maximumFrameRate(m_terminalFrameRatePolicy, m_isLowPowerModeEnabled()));
    controller->setAmbientSamplingEnabled(m_isAmbientSamplingEnabled);
    controller->setClipboardWriteAllowed(m_terminalAllowsClipboardWrite);
}

void SessionStore::handleDirectoryChange(TerminalSession* session, const QString& directory)
{
    const QUuid id = session->id();
    // While an ssh or mosh client runs, directory reports come from the local shell behind it.
    if (RemoteSessionCoordinator* coordinator = remoteCoordinator(id); coordinator && coordinator->hasClient())
        return;
    if (directory == session->currentDirectory())
        return;
    session->setCurrentDirectory(directory);
    if (!session->codebaseRoot()) {
        // The tree follows the working directory.
        session->setExpandedCodebaseRelativePaths({});
        stopWatchingCodebase(id);
        resetCodebaseState(id);
        if (m_selectedSessionID == id) {
            loadCodebaseChildrenIfNeeded(id, QString());
            startWatchingCodebase(id);
        }
    }
    refreshCurrentDirectoryHighlight(id);
    AutocompleteEngine::shared().setCurrentCWD(directory);
    schedulePersistSessions();
}

void SessionStore::handleCommandExecuted(TerminalSession* session, const QString& command)
{
    const QUuid id = session->id();
    m_sessionsAtPrompt.remove(id);
    if (RemoteSessionCoordinator* coordinator = remoteCoordinator(id))
        coordinator->noteLocalCommandStarted(command);
    if (SessionCommandRecorder* recorder = commandRecorder(id))
        recorder->append(command);
    session->setReconnectOffer(std::nullopt);
    if (!session->isSSH())
        AutocompleteEngine::shared().incrementalUpdate(command, session->currentDirectory());
    // The line was submitted: nothing is being typed until the next prompt's line editor
    // reports again, so the pane's description and suggestions make way for the program.
    session->setCurrentCommand(QString());
}

void SessionStore::handleShellExit(TerminalSession* session, std::optional<int> rawStatus)
{
    const QUuid id = session->id();
    if (indexOfSession(id) < 0)
        return;
    if (m_pendingCloseSessionID == id)
        setPendingClose(std::nullopt, std::nullopt);
    m_sessionsAtPrompt.remove(id);
    m_pendingLaunchCommands.erase(id);
    shutDownRemoteCoordinator(id);
    markRemoteEnded(session);
    session->setCurrentCommand(QString());

    const double uptime = secondsBetween(session->shellStartedAt(), m_clock->now());
    if (rawStatus == 0 && uptime >= autoCloseMinimumUptimeSeconds) {
        MainThread::post(this, [this, id] {
            if (indexOfSession(id) >= 0)
                closeSession(id);
        });
        return;
    }
    session->setExitStatus(SessionExitStatus{rawStatus});
}

void SessionStore::shutDownRemoteCoordinator(const QUuid& sessionID)
{
    if (RemoteSessionCoordinator* coordinator = remoteCoordinator(sessionID))
        coordinator->shutdown();
}

// Session operations.

QString SessionStore::nextDefaultSessionName() const
{
    QSet<QString> names;
    for (const TerminalSession* session : m_sessions)
        names.insert(session->name());
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("Terminal %1").arg(n);
        if (!names.contains(candidate))
            return candidate;
    }
}

TerminalSession* SessionStore::createSession(const std::optional<QString>& name, const std::optional<QString>& directory)
{
    TerminalSession::Setup setup;
    setup.id = QUuid::createUuid();
    setup.name = name.value_or(nextDefaultSessionName());
    setup.currentDirectory = directory.value_or(SandboxFolderAccess::effectiveHomeDirectory());
    setup.createdAt = m_clock->now();
    auto* session = new TerminalSession(setup, this);
    m_sessions.append(session);
    Q_EMIT sessionsChanged();
    m_codebaseStates[session->id()] = std::make_unique<SessionCodebaseState>();
    // The shell and its terminal view exist before the selection moves, so whatever follows
    // the selection finds the session's terminal.
    attachController(session);
    setSelectedSessionID(session->id());
    persistSessions();
    return session;
}

void SessionStore::selectSession(const QUuid& id)
{
    if (indexOfSession(id) < 0)
        return;
    setSelectedSessionID(id);
    refreshCurrentDirectoryHighlight(id);
    schedulePersistSessions();
}

void SessionStore::selectSessionAt(qsizetype index)
{
    if (index < 0 || index >= m_sessions.size())
        return;
    selectSession(m_sessions.at(index)->id());
}

void SessionStore::cycleSelection(qsizetype offset)
{
    const qsizetype count = m_sessions.size();
    if (count == 0)
        return;
    const qsizetype current = m_selectedSessionID ? indexOfSession(*m_selectedSessionID) : -1;
    if (current < 0) {
        selectSession(m_sessions.first()->id());
        return;
    }
    const qsizetype next = ((current + offset) % count + count) % count;
    selectSession(m_sessions.at(next)->id());
}

bool SessionStore::requestCloseSession(const QUuid& id)
{
    if (indexOfSession(id) < 0)
        return false;
    if (TerminalSessionControlling* controller = this->controller(id); controller && controller->isShellRunning()) {
        if (const auto job = m_foregroundJobResolver(controller->terminalFileDescriptor(), controller->shellProcessIdentifier())) {
            setPendingClose(id, job->name);
            return false;
        }
    }
    closeSession(id);
    return true;
}

void SessionStore::confirmPendingClose()
{
    if (!m_pendingCloseSessionID)
        return;
    const QUuid id = *m_pendingCloseSessionID;
    setPendingClose(std::nullopt, std::nullopt);
    if (indexOfSession(id) >= 0)
        closeSession(id);
}

void SessionStore::cancelPendingClose()
{
    setPendingClose(std::nullopt, std::nullopt);
}

void SessionStore::closeSession(const QUuid& id)
{
    const qsizetype index = indexOfSession(id);
    if (index < 0)
        return;
    stopWatchingCodebase(id);

    if (const auto coordinator = m_remoteCoordinators.find(id); coordinator != m_remoteCoordinators.end()) {
        coordinator->second->shutdown();
        m_remoteCoordinators.erase(coordinator);
        m_remoteStates.erase(id);
    }
    m_topicTimers.erase(id);
    m_sessionRecorders.erase(id);

    if (const auto controller = m_controllers.find(id); controller != m_controllers.end()) {
        std::unique_ptr<TerminalSessionControlling> closing = std::move(controller->second);
        m_controllers.erase(controller);
        // Whatever the shell reports while it ends belongs to a session that is gone.
        clearCallbacks(*closing);
        if (closing->isShellRunning())
            closing->terminateShell();
    }
    m_codebaseStates.erase(id);
    m_sessionsAtPrompt.remove(id);
    m_pendingLaunchCommands.erase(id);
    if (m_ambientColors.remove(id) > 0)
        Q_EMIT ambientColorsChanged();
    if (m_pendingCloseSessionID == id)
        setPendingClose(std::nullopt, std::nullopt);

    TerminalSession* closed = m_sessions.takeAt(index);
    Q_EMIT sessionsChanged();
    closed->deleteLater();

    if (m_selectedSessionID == id) {
        if (m_sessions.isEmpty())
            setSelectedSessionID(std::nullopt);
        else
            setSelectedSessionID(m_sessions.at(std::min(index, m_sessions.size() - 1))->id());
    }
    if (m_sessions.isEmpty())
        createSession(QStringLiteral("Terminal 1"));
    persistSessions();
}

void SessionStore::restartSession(const QUuid& id)
{
    TerminalSession* session = this->session(id);
    TerminalSessionControlling* controller = this->controller(id);
    if (!session || !controller || controller->isShellRunning())
        return;

    QString directory = session->currentDirectory();
    if (!QFileInfo(directory).isDir()) {
        directory = SandboxFolderAccess::effectiveHomeDirectory();
        session->setCurrentDirectory(directory);
    }
    session->setExitStatus(std::nullopt);
    const QDateTime now = m_clock->now();
    session->setShellStartedAt(now);
    session->setLastActivityAt(now);
    shutDownRemoteCoordinator(id);
    markRemoteEnded(session);

    if (!controller->isShellRunning()) {
        // Leave a full-screen program's screen only when it is shown: outside it the sequence
        // would restore a stale saved cursor.
        QByteArray reset;
        if (controller->isTUIActive())
            reset += QByteArrayLiteral("\x1b[?1049l");
        reset += modeResetSequence;
        reset += QByteArrayLiteral("\r\n");
        controller->feedTerminal(reset);
        controller->startShell(directory);
    }
    const bool running = controller->isShellRunning();
    session->setRunning(running);
    session->setActivityState(running ? SessionActivityState::Active : SessionActivityState::Idle);
    if (m_selectedSessionID == id)
        requestTerminalFocus();
}

void SessionStore::renameSession(const QUuid& id, const QString& name)
{
    TerminalSession* session = this->session(id);
    if (!session)
        return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == session->name())
        return;
    session->setName(trimmed);
    persistSessions();
}

void SessionStore::setNameLock(const QUuid& id, bool locked)
{
    TerminalSession* session = this->session(id);
    if (!session || session->nameLockedByUser() == locked)
        return;
    session->setNameLockedByUser(locked);
    persistSessions();
}

bool SessionStore::sendText(const QString& text, const QUuid& sessionID, const TypedKeys& keys)
{
    if (!session(sessionID))
        return false;
    TerminalSessionControlling* controller = this->controller(sessionID);
    if (!controller)
        return false;
    if (text.isEmpty() && keys.before.isEmpty() && !keys.pressesReturn)
        return false;
    if (holdsControlCharacter(text)) {
        qCWarning(lcSessionStore, "Refused to type text that holds control characters");
        return false;
    }
    if (!isOnlyControlKeys(keys.before)) {
        qCWarning(lcSessionStore, "Refused to type keys that are not control keys");
        return false;
    }
    QByteArray bytes = keys.before + text.toUtf8();
    if (keys.pressesReturn)
        bytes += '\n';
    controller->sendUserEquivalentInput(bytes);
    return true;
}

void SessionStore::applyShortcut(const ShortcutAction& action, const QUuid& sessionID)
{
    TerminalSession* session = this->session(sessionID);
    TerminalSessionControlling* controller = this->controller(sessionID);
    if (!session || !controller)
        return;
    session->setLastActivityAt(m_clock->now());
    if (action.kind.type != ShortcutKind::Type::command) {
        controller->sendShortcut(action.kind);
        return;
    }
    const QString command = action.kind.command.trimmed();
    if (command.isEmpty())
        return;
    // Each line of the command is typed and entered, as if the user typed it; a line that
    // would type a control key (a Tab, an escape) refuses the whole command.
    QStringList lines = command.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (holdsControlCharacter(line)) {
            qCWarning(lcSessionStore, "Refused a shortcut whose command holds control characters");
            return;
        }
    }
    for (const QString& line : std::as_const(lines))
        sendText(line, sessionID, {.before = {}, .pressesReturn = true});
}

void SessionStore::handleDrop(const QString& path, const QUuid& sessionID)
{
    if (!session(sessionID) || !controller(sessionID))
        return;
    if (RemoteSessionCoordinator* coordinator = remoteCoordinator(sessionID); coordinator && coordinator->acceptsUploads()) {
        if (const auto directory = remoteState(sessionID)->workingDirectory()) {
            requestRemoteUpload({path}, *directory, sessionID);
            return;
        }
    }
    const auto command = DropCommandBuilder::command(path);
    if (!command || command->line.isEmpty())
        return;
    if (command->runs() && !isAtIdlePrompt(sessionID)) {
        sendText(command->quotedPath, sessionID);
        return;
    }
    sendText(command->line, sessionID, {.before = {}, .pressesReturn = command->runs()});
}

bool SessionStore::isAtIdlePrompt(const QUuid& sessionID) const
{
    const TerminalSession* session = this->session(sessionID);
    const TerminalSessionControlling* controller = this->controller(sessionID);
    if (!session || !controller || !m_sessionsAtPrompt.contains(sessionID))
        return false;
    if (!session->currentCommand().isEmpty() || !controller->isShellRunning() || controller->isTUIActive())
        return false;
    const RemoteSessionCoordinator* coordinator = remoteCoordinator(sessionID);
    return !coordinator || !coordinator->hasClient();
}

QStringList SessionStore::requestRemoteUpload(const QStringList& localPaths, const QString& remoteDirectory,
                                              const QUuid& sessionID)
{
    RemoteSessionCoordinator* coordinator = remoteCoordinator(sessionID);
    if (!coordinator)
        return {};
    const QStringList skipped = coordinator->requestUpload(localPaths, remoteDirectory);
    if (!skipped.isEmpty())
        qCInfo(lcSessionStore, "Skipped %lld upload(s)", static_cast<long long>(skipped.size()));
    return skipped;
}

QList<RunningSessionJob> SessionStore::runningSessionJobs()
{
    QList<RunningSessionJob> running;
    for (const TerminalSession* session : m_sessions) {
        TerminalSessionControlling* controller = this->controller(session->id());
        if (!controller || !controller->isShellRunning())
            continue;
        if (const auto job = m_foregroundJobResolver(controller->terminalFileDescriptor(), controller->shellProcessIdentifier()))
            running.append({session->name(), *job});
    }
    return running;
}

// Remote sessions.

void SessionStore::remoteSessionConnected(TerminalSession* session, const RemoteLaunchDescription& description)
{
    const QUuid id = session->id();
    session->setSSH(true);
    session->setRemoteDisplayName(description.displayName);
    session->setReconnectOffer(std::nullopt);
    if (!session->nameLockedByUser() && session->name() != description.displayName) {
        session->setNameBeforeRemote(session->name());
        renameSession(id, description.displayName);
    }
    stopWatchingCodebase(id);
    m_hostDirectory->record(description, m_clock->now());
    schedulePersistSessions();
}

void SessionStore::markRemoteEnded(TerminalSession* session)
{
    if (!session->isSSH() && !session->remoteDisplayName())
        return;
    const QUuid id = session->id();
    const std::optional<QString> displayName = session->remoteDisplayName();
    session->setSSH(false);
    session->setRemoteDisplayName(std::nullopt);
    const std::optional<QString> earlierName = session->nameBeforeRemote();
    // The earlier name comes back only while the session still bears the remote one.
    if (!session->nameLockedByUser() && earlierName && displayName && session->name() == *displayName)
        renameSession(id, *earlierName);
    session->setNameBeforeRemote(std::nullopt);
    if (m_selectedSessionID == id && session->prefersCodebaseExpanded()) {
        loadCodebaseChildrenIfNeeded(id, QString());
        startWatchingCodebase(id);
    }
}

void SessionStore::remoteSessionDisconnected(TerminalSession* session, const RemoteLaunchDescription& description,
                                             const std::optional<QString>& reason)
{
    markRemoteEnded(session);
    if (reason && m_sshPreferences->offersReconnect()) {
        session->setReconnectOffer(RemoteReconnectOffer::make(description.displayName, description.launchCommand,
                                                              RemoteReconnectOffer::Reason::connectionLost(*reason)));
    }
    schedulePersistSessions();
}

void SessionStore::offerRelaunchReconnect(TerminalSession* session, const QString& displayName, const QString& launchCommand)
{
    switch (m_sshPreferences->relaunchBehavior()) {
    case SSHRelaunchBehavior::Offer:
        session->setReconnectOffer(RemoteReconnectOffer::make(displayName, launchCommand, RemoteReconnectOffer::Reason::relaunched()));
        break;
    case SSHRelaunchBehavior::Reconnect:
        typeLaunchCommand(session->id(), launchCommand);
        break;
    case SSHRelaunchBehavior::Nothing:
        break;
    }
}

void SessionStore::connectToHost(const QString& launchCommand, const QString& displayName)
{
    createSession(displayName);
    if (m_selectedSessionID)
        typeLaunchCommand(*m_selectedSessionID, launchCommand);
}

void SessionStore::typeLaunchCommand(const QUuid& sessionID, const QString& command)
{
    if (!session(sessionID) || command.isEmpty())
        return;
    const TerminalSessionControlling* controller = this->controller(sessionID);
    if (!m_bootstrapConfiguration || m_sessionsAtPrompt.contains(sessionID) || !controller
        || !controller->isShellRunning()) {
        m_pendingLaunchCommands.erase(sessionID);
        sendText(command, sessionID, {.before = {}, .pressesReturn = true});
        return;
    }
    PendingLaunchCommand& pending = m_pendingLaunchCommands[sessionID];
    pending.command = command;
    pending.fallback = m_clock->createTimer();
    pending.fallback->setSingleShot(true);
    const QPointer<SessionStore> guarded(this);
    pending.fallback->setCallback([guarded, sessionID] {
        if (guarded)
            guarded->typePendingLaunchCommand(sessionID);
    });
    pending.fallback->start(launchCommandFallback);
}

void SessionStore::typePendingLaunchCommand(const QUuid& sessionID)
{
    const auto pending = m_pendingLaunchCommands.find(sessionID);
    if (pending == m_pendingLaunchCommands.end())
        return;
    const QString command = pending->second.command;
    // The timer may be the one whose callback runs this: it is destroyed on the next turn of
    // the event loop, not inside its own callback.
    std::shared_ptr<ClockTimer> timer = std::move(pending->second.fallback);
    timer->stop();
    m_pendingLaunchCommands.erase(pending);
    QMetaObject::invokeMethod(this, [timer] {}, Qt::QueuedConnection);
    sendText(command, sessionID, {.before = {}, .pressesReturn = true});
}

void SessionStore::reconnect(const QUuid& sessionID)
{
    TerminalSession* session = this->session(sessionID);
    if (!session || !session->reconnectOffer())
        return;
    const RemoteReconnectOffer offer = *session->reconnectOffer();
    session->setReconnectOffer(std::nullopt);
    if (session->exitStatus())
        restartSession(sessionID);
    typeLaunchCommand(sessionID, offer.launchCommand);
    if (m_selectedSessionID != sessionID)
        selectSession(sessionID);
    requestTerminalFocus();
}

void SessionStore::dismissReconnectOffer(const QUuid& sessionID)
{
    if (TerminalSession* session = this->session(sessionID))
        session->setReconnectOffer(std::nullopt);
}

void SessionStore::disconnectRemote(const QUuid& sessionID)
{
    if (RemoteSessionCoordinator* coordinator = remoteCoordinator(sessionID))
        coordinator->disconnect();
}

// Topics.

void SessionStore::installRecorderForTopicAnalysis(TerminalSession* session)
{
    const QUuid id = session->id();
    const QPointer<TerminalSession> guarded(session);
    auto timer = m_clock->createTimer();
    timer->setSingleShot(true);
    timer->setCallback([this, guarded] {
        if (guarded)
            recomputeTopic(guarded);
    });
    auto recorder = std::make_unique<SessionCommandRecorder>();
    QObject::connect(recorder.get(), &SessionCommandRecorder::changed, this,
                     [pending = timer.get()] { pending->start(topicDebounce); });
    m_sessionRecorders[id] = std::move(recorder);
    m_topicTimers[id] = std::move(timer);
}

void SessionStore::recomputeTopic(TerminalSession* session)
{
    if (!m_autoRenameEnabled)
        return;
    SessionCommandRecorder* recorder = commandRecorder(session->id());
    if (!recorder)
        return;
    const SessionTopic topic = m_topicAnalyzer(recorder->commands(), session->currentDirectory());
    session->setTopic(topic);
    if (session->nameLockedByUser() || session->isSSH())
        return;
    if (!topic.headline.isEmpty() && topic.headline != session->name())
        renameSession(session->id(), topic.headline);
}

void SessionStore::forceRecomputeTopic(const QUuid& sessionID)
{
    if (TerminalSession* session = this->session(sessionID))
        recomputeTopic(session);
}

// Display settings.

int SessionStore::maximumFrameRate(TerminalFrameRatePolicy policy, bool lowPowerMode)
{
    switch (policy) {
    case TerminalFrameRatePolicy::matchDisplay:
        return lowPowerMode ? 60 : 0;
    case TerminalFrameRatePolicy::cap30:
        return 30;
    case TerminalFrameRatePolicy::automatic:
    case TerminalFrameRatePolicy::cap60:
        return 60;
    }
    return 60;
}

void SessionStore::updateTerminalFont(TerminalFontChoice choice, qreal size)
{
    m_terminalFontChoice = choice;
    m_terminalFontSize = clampedFontSize(size);
    for (auto& [id, controller] : m_controllers) {
        Q_UNUSED(id)
        controller->setTerminalFontChoice(m_terminalFontChoice);
        controller->setTerminalFontSize(m_terminalFontSize);
        controller->applyTerminalFont(m_terminalFontChoice, m_terminalFontSize);
    }
}

void SessionStore::updateTerminalFrameRate(TerminalFrameRatePolicy policy)
{
    m_terminalFrameRatePolicy = policy;
    const int framesPerSecond = maximumFrameRate(policy, m_isLowPowerModeEnabled());
    for (auto& [id, controller] : m_controllers) {
        Q_UNUSED(id)
        controller->setMaximumFrameRate(framesPerSecond);
    }
}

void SessionStore::updateTerminalClipboardWrite(bool allowed)
{
    m_terminalAllowsClipboardWrite = allowed;
    for (auto& [id, controller] : m_controllers) {
        Q_UNUSED(id)
        controller->setClipboardWriteAllowed(allowed);
    }
}

void SessionStore::updateAmbientSampling(bool enabled)
{
    if (m_isAmbientSamplingEnabled == enabled)
        return;
    m_isAmbientSamplingEnabled = enabled;
    for (auto& [id, controller] : m_controllers) {
        Q_UNUSED(id)
        controller->setAmbientSamplingEnabled(enabled);
    }
}

void SessionStore::updateTerminalAppearance(const TerminalAppearance& appearance)
{
    if (m_terminalAppearance == appearance)
        return;
    m_terminalAppearance = appearance;
    for (auto& [id, controller] : m_controllers) {
        Q_UNUSED(id)
        controller->applyTerminalAppearance(appearance);
    }
}

void SessionStore::updateTerminalRendererMode(TerminalRendererMode mode)
{
    m_terminalRendererMode = mode;
    for (auto& [id, controller] : m_controllers) {
        Q_UNUSED(id)
        controller->setOriginalRendererMode(mode);
        if (!controller->isTUIActive())
            controller->setTerminalRendererMode(mode);
        controller->configureTerminalRenderer();
    }
}

// Saving.

SessionPersistenceSnapshot SessionStore::makePersistenceSnapshot() const
{
    SessionPersistenceSnapshot snapshot;
    snapshot.selectedSessionID = m_selectedSessionID;
    qint64 index = 0;
    for (const TerminalSession* session : m_sessions) {
        std::optional<TerminalSessionRecord::RemoteLaunch> remote;
        if (const RemoteSessionCoordinator* coordinator = remoteCoordinator(session->id())) {
            if (const auto description = coordinator->launchDescription())
                remote = TerminalSessionRecord::RemoteLaunch{description->displayName, description->launchCommand};
        }
        snapshot.sessions.append(TerminalSessionRecord::make(*session, index++, remote));
    }
    return snapshot;
}

void SessionStore::persistSessions()
{
    m_persistTimer->stop();
    writeSnapshot(makePersistenceSnapshot(), true);
}

void SessionStore::schedulePersistSessions()
{
    m_persistTimer->start(persistDebounce);
}

bool SessionStore::hasPendingSave() const
{
    return m_persistTimer->isActive();
}

void SessionStore::waitForPendingWrites()
{
    m_persistQueue->sync([] {});
}

void SessionStore::writeSnapshot(const SessionPersistenceSnapshot& snapshot, bool wait)
{
    // A sessions file that could not be read at start-up still holds the user's sessions.
    if (m_savingSuspended)
        return;
    auto write = [writer = m_snapshotWriter, path = m_sessionsFilePath, snapshot] { writer(snapshot, path); };
    if (wait)
        m_persistQueue->sync(write);
    else
        m_persistQueue->async(std::move(write));
}

// The idle tick.

void SessionStore::refreshActivityStates(const QDateTime& now)
{
    for (TerminalSession* session : m_sessions) {
        if (!session->isRunning())
            continue;
        const double silence = secondsBetween(session->lastActivityAt(), now);
        session->setActivityState(silence > idleAfterSeconds ? SessionActivityState::Idle : SessionActivityState::Active);
    }
    QList<QUuid> withClient;
    for (const auto& [id, coordinator] : m_remoteCoordinators) {
        if (coordinator->hasClient())
            withClient.append(id);
    }
    for (const QUuid& id : withClient) {
        if (RemoteSessionCoordinator* coordinator = remoteCoordinator(id))
            coordinator->tick(now);
    }
}

// Codebase trees. The states live here; loading, watching and highlighting are the tree
// service's.

SessionCodebaseState* SessionStore::codebaseState(const QUuid& sessionID)
{
    if (indexOfSession(sessionID) < 0) {
        // An id no session has gets an empty state that is not kept; a used one is replaced,
        // later, so that a caller still holding it is not left dangling.
        if (m_unstoredCodebaseState && !m_unstoredCodebaseState->isEmpty())
            m_unstoredCodebaseState.release()->deleteLater();
        if (!m_unstoredCodebaseState)
            m_unstoredCodebaseState = std::make_unique<SessionCodebaseState>();
        return m_unstoredCodebaseState.get();
    }
    std::unique_ptr<SessionCodebaseState>& state = m_codebaseStates[sessionID];
    if (!state)
        state = std::make_unique<SessionCodebaseState>();
    return state.get();
}

void SessionStore::resetCodebaseState(const QUuid& sessionID)
{
    if (indexOfSession(sessionID) >= 0)
        m_codebaseStates[sessionID] = std::make_unique<SessionCodebaseState>();
}

bool SessionStore::isCodebaseVisible(const TerminalSession& session) const
{
    return m_selectedSessionID == session.id() && session.prefersCodebaseExpanded();
}

void SessionStore::toggleCodebaseExpansion(const QUuid& sessionID)
{
    TerminalSession* session = this->session(sessionID);
    if (!session)
        return;
    if (m_selectedSessionID != sessionID)
        selectSession(sessionID);
    session->setPrefersCodebaseExpanded(!session->prefersCodebaseExpanded());
    if (isCodebaseVisible(*session)) {
        refreshCurrentDirectoryHighlight(sessionID);
        loadCodebaseChildrenIfNeeded(sessionID, QString());
        startWatchingCodebase(sessionID);
    } else {
        stopWatchingCodebase(sessionID);
    }
    persistSessions();
}

void SessionStore::loadCodebaseChildrenIfNeeded(const QUuid& sessionID, const QString& relativePath)
{
    m_codebaseTree->loadCodebaseChildrenIfNeeded(sessionID, relativePath);
}

void SessionStore::startWatchingCodebase(const QUuid& sessionID)
{
    m_codebaseTree->startWatchingCodebase(sessionID);
}

void SessionStore::stopWatchingCodebase(const QUuid& sessionID)
{
    m_codebaseTree->stopWatchingCodebase(sessionID);
}

void SessionStore::refreshCurrentDirectoryHighlight(const QUuid& sessionID)
{
    m_codebaseTree->refreshCurrentDirectoryHighlight(sessionID);
}

void SessionStore::warmCodebaseRootScopes()
{
    m_codebaseTree->warmCodebaseRootScopes();
}
