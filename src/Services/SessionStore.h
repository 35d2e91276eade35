#pragma once

#include "App/SettingsValues.h"
#include "App/TerminalAppearance.h"
#include "Models/AmbientTerminalColor.h"
#include "Models/RemoteLaunchDescription.h"
#include "Models/SessionPersistenceSnapshot.h"
#include "Models/SessionTopic.h"
#include "Models/ShortcutAction.h"
#include "Services/CodebaseTreeService.h"
#include "Services/Remote/RemoteSessionCoordinator.h"
#include "Services/RunningSessionJobsSource.h"
#include "Services/SessionForegroundJob.h"
#include "Services/TerminalBootstrapConfiguration.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class ObservableTerminalView;
class RemoteSessionState;
class SSHHostDirectory;
class SSHPreferences;
class SerialQueue;
class SessionCodebaseState;
class SessionCommandRecorder;
class TerminalSession;
class TerminalSessionControlling;
class UserDefaults;

// The model of the session list: the sessions in sidebar order, the selection, the close
// confirmation that waits for the user, and each session's companions (shell controller,
// remote coordinator and state, codebase tree state, command recorder).
//
// Built once at start-up. Construction prepares the support folder, restores "sessions.json"
// (starting each restored session's shell), opens "Terminal 1" when nothing was restored,
// selects a session and starts the one-second idle tick. From then on the user's actions
// arrive as the operations below; each leaves at least one session, every session with a
// controller. Saves are either immediate (create, close, rename, name lock) or debounced by
// 0.5 s (selection, working directory, remote changes); both write on the serial queue
// "com.quillora.sessionpersistence".
//
// Published properties change only on real changes. Operations given an id that no session
// has, an empty text or an index out of range do nothing. Every timing rule runs on the
// store's Clock. Main thread only.
class SessionStore final : public QObject, public RunningSessionJobsSource {
    Q_OBJECT
    Q_INTERFACES(RunningSessionJobsSource)
    Q_PROPERTY(QList<TerminalSession*> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<QUuid> selectedSessionID READ selectedSessionID NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(std::optional<QUuid> pendingCloseSessionID READ pendingCloseSessionID NOTIFY pendingCloseSessionIDChanged)
    Q_PROPERTY(std::optional<QString> pendingCloseJobName READ pendingCloseJobName NOTIFY pendingCloseJobNameChanged)
    Q_PROPERTY(QUuid terminalFocusToken READ terminalFocusToken NOTIFY terminalFocusTokenChanged)
    Q_PROPERTY(bool isShowingConnectSheet READ isShowingConnectSheet WRITE setShowingConnectSheet NOTIFY isShowingConnectSheetChanged)
    Q_PROPERTY(QHash<QUuid, AmbientTerminalColor> ambientColors READ ambientColors NOTIFY ambientColorsChanged)
    Q_PROPERTY(bool autoRenameEnabled READ autoRenameEnabled WRITE setAutoRenameEnabled NOTIFY autoRenameEnabledChanged)

public:
    // What a new controller is made with.
    struct ControllerSetup {
        QString directory;
        // The shell integration of the run, absent without the bootstrap script.
        std::optional<TerminalBootstrapConfiguration> bootstrapConfiguration;
        TerminalFontChoice fontChoice = TerminalFontChoice::systemMonospaced;
        qreal fontSize = 13;
        TerminalRendererMode rendererMode = TerminalRendererMode::cpu;
    };
    // Makes a session's controller; its login shell starts in `setup.directory` before it
    // returns.
    using ControllerFactory = std::function<std::unique_ptr<TerminalSessionControlling>(const ControllerSetup& setup)>;

    // The shell integration for a support folder; absent when the bootstrap script does not
    // ship (then shells start without integration and only the support folder is prepared).
    using BootstrapConfigurationProvider =
        std::function<std::optional<TerminalBootstrapConfiguration>(const QString& appSupportDirectory)>;

    using ForegroundJobResolver = std::function<std::optional<SessionForegroundJob>(int terminalFd, pid_t shellPid)>;
    using CoordinatorFactory = std::function<std::unique_ptr<RemoteSessionCoordinator>(
        TerminalSessionControlling* controller, RemoteSessionState* state, const RemoteSessionCoordinator::Environment& environment)>;

    // Analyses a session's recorded commands (oldest first, at most 40) in its directory.
    using TopicAnalyzer = std::function<SessionTopic(const QStringList& commands, const QString& currentDirectory)>;

    // Writes a snapshot to the session list file; the error description on failure. Runs on
    // the persistence queue.
    using SnapshotWriter = std::function<std::optional<QString>(const SessionPersistenceSnapshot& snapshot, const QString& path)>;

    // Everything may be left out; the application passes its terminal settings.
    struct Options {
        // The support folder; absent: defaultAppSupportDirectory().
        std::optional<QString> appSupportDirectory;
        // Absent: TerminalBootstrapConfiguration::resolve() over the application's resources.
        BootstrapConfigurationProvider bootstrapConfigurationProvider;
        // Absent: a TerminalProcessController.
        ControllerFactory controllerFactory;
        TerminalFontChoice terminalFontChoice = TerminalFontChoice::systemMonospaced;
        // Absent: 13; clamped to 10...30.
        std::optional<qreal> terminalFontSize;
        TerminalRendererMode terminalRendererMode = TerminalRendererMode::cpu;
        TerminalFrameRatePolicy terminalFrameRatePolicy = TerminalFrameRatePolicy::automatic;
        // Whether programs may put text on the clipboard (OSC 52).
        bool terminalAllowsClipboardWrite = false;
        // Absent: SSHPreferences::shared(). Not owned.
        SSHPreferences* sshPreferences = nullptr;
        // Absent: the user's ~/.ssh/config, or "ssh_config" in an explicit support folder.
        std::optional<QString> sshConfigPath;
        // Absent: RemoteSessionCoordinator::Environment::live() of the ssh preferences.
        std::optional<RemoteSessionCoordinator::Environment> remoteEnvironment;

        // Seams, each with the application's own default.
        Clock* clock = nullptr;                      // Clock::system()
        UserDefaults* defaults = nullptr;            // UserDefaults::standard()
        ForegroundJobResolver foregroundJobResolver; // SessionForegroundJob::resolve
        CoordinatorFactory coordinatorFactory;       // a RemoteSessionCoordinator
        TopicAnalyzer topicAnalyzer;                 // SessionTopicAnalyzer on the store's clock
        SnapshotWriter snapshotWriter;               // SessionPersistence::save
        std::function<bool()> isLowPowerModeEnabled; // the power profile "power-saver", read per push
        CodebaseTreeService::Options codebaseTree;   // inotify, the folder dialog, the thread pool
    };

    // Keys of byte values a feature presses itself around the text that sendText() types. These
    // are the only control bytes sendText() lets through.
    struct TypedKeys {
        // Pressed before the text, such as Ctrl-U (0x15) to clear the line or DEL (0x7f) once
        // per character to erase. Only C0 control bytes and DEL are accepted here.
        QByteArray before;
        // Return after the text, so that the line runs.
        bool pressesReturn = false;
    };

    static constexpr const char* autoRenameDefaultsKey = "autoRenameSessionsEnabled";

    // A store with the application's defaults.
    SessionStore();
    explicit SessionStore(Options options, QObject* parent = nullptr);
    // Stops the idle tick. Does not save; the application saves on quit with persistSessions().
    ~SessionStore() override;

    // The user's support folder for the application: the XDG data folder + "Quillora".
    static QString defaultAppSupportDirectory();
    // Where a restored session starts: the stored folder at its canonical path when it still is
    // a folder, else the effective home folder.
    static QString restoredDirectory(const QString& storedPath);
    // Expanded tree folders that are safe to restore: not empty, relative, no ".." component.
    static QSet<QString> sanitizedExpandedRelativePaths(const QStringList& stored);

    // Published state.

    QList<TerminalSession*> sessions() const { return m_sessions; }
    std::optional<QUuid> selectedSessionID() const { return m_selectedSessionID; }
    // The session whose close waits for the user's confirmation, and the job that holds it up.
    std::optional<QUuid> pendingCloseSessionID() const { return m_pendingCloseSessionID; }
    std::optional<QString> pendingCloseJobName() const { return m_pendingCloseJobName; }
    // Replaced by a fresh value to ask the terminal pane for the keyboard focus.
    QUuid terminalFocusToken() const { return m_terminalFocusToken; }
    void requestTerminalFocus();
    bool isShowingConnectSheet() const { return m_isShowingConnectSheet; }
    void setShowingConnectSheet(bool showing);
    // The latest sampled terminal colour of each session.
    QHash<QUuid, AmbientTerminalColor> ambientColors() const { return m_ambientColors; }
    // The session's colour, the neutral colour when none was sampled.
    AmbientTerminalColor ambientColor(const QUuid& sessionID) const;
    // Topic-based automatic renaming; every assignment is written to the user defaults.
    bool autoRenameEnabled() const { return m_autoRenameEnabled; }
    void setAutoRenameEnabled(bool enabled);

    // Lookups.

    TerminalSession* session(const QUuid& id) const;
    TerminalSession* selectedSession() const;
    // The selected session's shell while it runs.
    std::optional<pid_t> selectedSessionProcessID() const;
    ObservableTerminalView* terminalView(const QUuid& sessionID) const;
    TerminalSessionControlling* controller(const QUuid& sessionID) const;
    RemoteSessionCoordinator* remoteCoordinator(const QUuid& sessionID) const;
    // The session's remote state, made and kept on first use; never null.
    RemoteSessionState* remoteState(const QUuid& sessionID);
    SessionCommandRecorder* commandRecorder(const QUuid& sessionID) const;

    // Session operations.

    // Appends a session named `name` (default: the smallest free "Terminal N") in `directory`
    // (default: the effective home), selects it, starts its shell and saves at once.
    TerminalSession* createSession(const std::optional<QString>& name = std::nullopt,
                                   const std::optional<QString>& directory = std::nullopt);
    // "Terminal N" with the smallest N >= 1 that no session is named exactly.
    QString nextDefaultSessionName() const;
    void selectSession(const QUuid& id);
    void selectSessionAt(qsizetype index);
    // Moves the selection by `offset`, wrapping around; selects the first session when none is.
    void cycleSelection(qsizetype offset);
    // Closes the session unless a job runs in its terminal; then records the pending close
    // (pendingCloseSessionID, pendingCloseJobName) and returns false.
    bool requestCloseSession(const QUuid& id);
    // Closes the session whose close was pending, if it still exists.
    void confirmPendingClose();
    // The user declined: forgets the pending close.
    void cancelPendingClose();
    // Closes the session, ending its shell; selects its neighbour when it was selected; opens
    // a new "Terminal 1" when it was the last one. Saves at once.
    void closeSession(const QUuid& id);
    // After the shell ended: a new shell in the session's folder (or the effective home when
    // that is gone), below the old output.
    void restartSession(const QUuid& id);
    // Trimmed; an empty name or the current one does nothing. Saves at once.
    void renameSession(const QUuid& id, const QString& name);
    void setNameLock(const QUuid& id, bool locked);

    // Types `text` into the session as if the user typed it. Text comes from outside (file
    // names, history, transcripts, remote listings), so it must not hold control characters
    // (C0, DEL or C1): such text is refused whole and nothing is typed. The keys the feature
    // itself means go in `keys`. Returns whether anything was typed.
    bool sendText(const QString& text, const QUuid& sessionID, const TypedKeys& keys);
    bool sendText(const QString& text, const QUuid& sessionID) { return sendText(text, sessionID, TypedKeys()); }
    // Marks the session active, then presses a built-in shortcut's control key, or types a
    // command shortcut's trimmed text followed by Return (each inner line entered in turn; a
    // command holding other control characters is refused and nothing is typed).
    void applyShortcut(const ShortcutAction& action, const QUuid& sessionID);
    // A file dropped on the session's terminal: uploaded into the remote working directory
    // while the remote integration is active, otherwise typed: a file as its quoted path, a
    // folder as a cd command that runs when the shell waits at an idle, empty prompt
    // (isAtIdlePrompt()), else as its quoted path too, so that a cd never lands in a running
    // program or behind a half-typed line.
    void handleDrop(const QString& path, const QUuid& sessionID);
    // The session's local shell drew its prompt since it last ran a command, the line at the
    // prompt is empty, and neither a full-screen program nor a remote client runs in it. Only
    // a shell with the integration reports its prompts.
    bool isAtIdlePrompt(const QUuid& sessionID) const;
    // Asks the session's remote coordinator to upload files; returns the skipped items.
    QStringList requestRemoteUpload(const QStringList& localPaths, const QString& remoteDirectory, const QUuid& sessionID);

    // How long a launch command waits for the first prompt of a shell that never reports one.
    static constexpr std::chrono::seconds launchCommandFallback{10};

    // The sessions whose terminal runs a foreground job, in sidebar order.
    QList<RunningSessionJob> runningSessionJobs() override;

    // Remote sessions.

    // A new session named `displayName` that types `launchCommand` and Return. (Not named
    // connect(), which would hide QObject::connect.)
    void connectToHost(const QString& launchCommand, const QString& displayName);
    // Acts on the session's reconnect offer: restarts an ended shell, types the launch command.
    void reconnect(const QUuid& sessionID);
    void dismissReconnectOffer(const QUuid& sessionID);
    void disconnectRemote(const QUuid& sessionID);

    // Topics.

    // Recomputes the session's topic at once (and renames it, under the usual conditions).
    void forceRecomputeTopic(const QUuid& sessionID);

    // Display settings, pushed by the settings model to every terminal.

    void updateTerminalFont(TerminalFontChoice choice, qreal size);
    void updateTerminalFrameRate(TerminalFrameRatePolicy policy);
    void updateAmbientSampling(bool enabled);
    void updateTerminalAppearance(const TerminalAppearance& appearance);
    void updateTerminalRendererMode(TerminalRendererMode mode);
    void updateTerminalClipboardWrite(bool allowed);

    TerminalFontChoice terminalFontChoice() const { return m_terminalFontChoice; }
    qreal terminalFontSize() const { return m_terminalFontSize; }
    TerminalRendererMode terminalRendererMode() const { return m_terminalRendererMode; }
    TerminalFrameRatePolicy terminalFrameRatePolicy() const { return m_terminalFrameRatePolicy; }
    TerminalAppearance terminalAppearance() const { return m_terminalAppearance; }
    bool isAmbientSamplingEnabled() const { return m_isAmbientSamplingEnabled; }
    bool terminalAllowsClipboardWrite() const { return m_terminalAllowsClipboardWrite; }
    // The redraw cap for a policy: matchDisplay 0 (60 in Low Power Mode), cap30 30, else 60.
    static int maximumFrameRate(TerminalFrameRatePolicy policy, bool lowPowerMode);

    // Saving.

    // Writes the session list now, replacing a pending debounced save, and returns once it is
    // written. The application calls this when it quits, whether or not a window is open.
    void persistSessions();
    // Writes the session list 0.5 s after the last of a burst of calls, without blocking.
    void schedulePersistSessions();
    bool hasPendingSave() const;
    // Blocks until every write handed to the persistence queue has finished.
    void waitForPendingWrites();
    SessionPersistenceSnapshot makePersistenceSnapshot() const;
    // True when the session list file could not be read at start-up and was kept: then it is
    // never written during this run, so the sessions it holds are not lost.
    bool isSavingSuspended() const { return m_savingSuspended; }

    // One idle tick at `now`: running sessions turn idle after more than 5 s without output and
    // active again on output; remote coordinators with a client get their tick.
    void refreshActivityStates(const QDateTime& now);

    // Codebase trees: the states are kept here, the rest is the tree service's.

    SessionCodebaseState* codebaseState(const QUuid& sessionID);
    void resetCodebaseState(const QUuid& sessionID);
    // The session is selected and prefers its tree expanded.
    bool isCodebaseVisible(const TerminalSession& session) const;
    void toggleCodebaseExpansion(const QUuid& sessionID);
    void loadCodebaseChildrenIfNeeded(const QUuid& sessionID, const QString& relativePath);
    void startWatchingCodebase(const QUuid& sessionID);
    void stopWatchingCodebase(const QUuid& sessionID);
    void refreshCurrentDirectoryHighlight(const QUuid& sessionID);
    void warmCodebaseRootScopes();
    CodebaseTreeService* codebaseTree() const { return m_codebaseTree.get(); }

    // Storage.

    QString appSupportDirectory() const { return m_appSupportDirectory; }
    QString sessionsFilePath() const { return m_sessionsFilePath; }
    QString legacyHistoryFilePath() const { return m_legacyHistoryFilePath; }
    // The shell integration of this run (files and launch nonce), absent without the bootstrap
    // script.
    const std::optional<TerminalBootstrapConfiguration>& bootstrapConfiguration() const { return m_bootstrapConfiguration; }
    SSHHostDirectory* hostDirectory() const { return m_hostDirectory.get(); }
    SSHPreferences* sshPreferences() const { return m_sshPreferences; }
    Clock& clock() const { return *m_clock; }

Q_SIGNALS:
    void sessionsChanged();
    void selectedSessionIDChanged();
    void pendingCloseSessionIDChanged();
    void pendingCloseJobNameChanged();
    void terminalFocusTokenChanged();
    void isShowingConnectSheetChanged();
    void ambientColorsChanged();
    void autoRenameEnabledChanged();

private:
    void bootstrapStorage();
    void loadSessions();
    void startIdleCheckTimer();
    void attachController(TerminalSession* session);
    void installControllerCallbacks(TerminalSession* session, TerminalSessionControlling* controller,
                                    RemoteSessionCoordinator* coordinator);
    void installRecorderForTopicAnalysis(TerminalSession* session);
    void recomputeTopic(TerminalSession* session);
    void handleShellExit(TerminalSession* session, std::optional<int> rawStatus);
    void handleDirectoryChange(TerminalSession* session, const QString& directory);
    void handleCommandExecuted(TerminalSession* session, const QString& command);
    void remoteSessionConnected(TerminalSession* session, const RemoteLaunchDescription& description);
    void remoteSessionDisconnected(TerminalSession* session, const RemoteLaunchDescription& description,
                                   const std::optional<QString>& reason);
    void markRemoteEnded(TerminalSession* session);
    void offerRelaunchReconnect(TerminalSession* session, const QString& displayName, const QString& launchCommand);
    // Types a launch command and Return into the session once: at once while its shell waits
    // at a prompt (or has no integration to report one), otherwise when its line editor starts
    // reading the line after the next prompt (the prompt report, then the editor's first
    // report of the line), so that nothing is typed into a shell that is still starting or
    // between prompt and editor: the terminal would echo it, and the shell then show it again
    // at its prompt. A shell that never gets there receives the command after
    // launchCommandFallback.
    void typeLaunchCommand(const QUuid& sessionID, const QString& command);
    void typePendingLaunchCommand(const QUuid& sessionID);
    void applyDisplaySettings(TerminalSessionControlling* controller);
    void shutDownRemoteCoordinator(const QUuid& sessionID);
    void setSelectedSessionID(const std::optional<QUuid>& id);
    void setPendingClose(const std::optional<QUuid>& id, const std::optional<QString>& jobName);
    void writeSnapshot(const SessionPersistenceSnapshot& snapshot, bool wait);
    qsizetype indexOfSession(const QUuid& id) const;

    Clock* m_clock;
    UserDefaults* m_defaults;
    ControllerFactory m_controllerFactory;
    ForegroundJobResolver m_foregroundJobResolver;
    CoordinatorFactory m_coordinatorFactory;
    TopicAnalyzer m_topicAnalyzer;
    SnapshotWriter m_snapshotWriter;
    std::function<bool()> m_isLowPowerModeEnabled;

    QList<TerminalSession*> m_sessions;
    std::optional<QUuid> m_selectedSessionID;
    std::optional<QUuid> m_pendingCloseSessionID;
    std::optional<QString> m_pendingCloseJobName;
    QUuid m_terminalFocusToken;
    bool m_isShowingConnectSheet = false;
    QHash<QUuid, AmbientTerminalColor> m_ambientColors;
    bool m_autoRenameEnabled = true;

    // Per-session companions. Coordinators are declared after controllers so that they are
    // destroyed first: a coordinator refers to its session's controller.
    std::map<QUuid, std::unique_ptr<TerminalSessionControlling>> m_controllers;
    std::map<QUuid, std::unique_ptr<SessionCodebaseState>> m_codebaseStates;
    std::map<QUuid, std::unique_ptr<RemoteSessionState>> m_remoteStates;
    std::map<QUuid, std::unique_ptr<RemoteSessionCoordinator>> m_remoteCoordinators;
    std::map<QUuid, std::unique_ptr<SessionCommandRecorder>> m_sessionRecorders;
    // The pending topic recompute of each recorder (1.5 s after its last change).
    std::map<QUuid, std::unique_ptr<ClockTimer>> m_topicTimers;
    // Handed out for ids that no session has.
    std::unique_ptr<SessionCodebaseState> m_unstoredCodebaseState;
    // Sessions whose local shell drew a prompt and has not run a command since.
    QSet<QUuid> m_sessionsAtPrompt;
    // Launch commands (a host's ssh command, a reconnect) waiting for their session's shell to
    // show its prompt, with the timer that types them anyway when no prompt is ever reported.
    struct PendingLaunchCommand {
        QString command;
        std::unique_ptr<ClockTimer> fallback;
        // The shell reported its prompt; the command goes with the line editor's first report.
        bool promptSeen = false;
    };
    std::map<QUuid, PendingLaunchCommand> m_pendingLaunchCommands;

    std::unique_ptr<SSHHostDirectory> m_hostDirectory;
    SSHPreferences* m_sshPreferences = nullptr;
    RemoteSessionCoordinator::Environment m_remoteEnvironment;

    QString m_appSupportDirectory;
    QString m_sessionsFilePath;
    QString m_legacyHistoryFilePath;
    std::optional<TerminalBootstrapConfiguration> m_bootstrapConfiguration;

    TerminalFontChoice m_terminalFontChoice;
    qreal m_terminalFontSize;
    TerminalRendererMode m_terminalRendererMode;
    TerminalFrameRatePolicy m_terminalFrameRatePolicy;
    TerminalAppearance m_terminalAppearance;
    bool m_isAmbientSamplingEnabled = true;
    bool m_terminalAllowsClipboardWrite;

    std::unique_ptr<SerialQueue> m_persistQueue;
    std::unique_ptr<ClockTimer> m_persistTimer;
    std::unique_ptr<ClockTimer> m_idleCheckTimer;
    bool m_savingSuspended = false;
    // Made before the sessions are restored; its watchers stop before the states go.
    std::unique_ptr<CodebaseTreeService> m_codebaseTree;
};
