#pragma once

#include "Models/RemoteEditedFile.h"
#include "Models/RemoteFileEntry.h"
#include "Models/RemoteLaunchDescription.h"
#include "Models/TerminalCursorAnchor.h"
#include "Services/Remote/RemoteClientDetector.h"
#include "Services/Remote/RemoteShellChannel.h"
#include "Services/Remote/TextEditorChoice.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;
class RemoteSessionState;
class RemoteShellTerminal;
class SSHPreferences;
class TerminalSessionControlling;

// The remote-session coordinator of one session: it notices that the local shell runs an ssh
// or mosh client (probing the terminal's foreground job 0.25, 0.8, 2 and 5 s after a command
// starts, and on output at most every 0.5 s while a command runs), describes the connection,
// creates the remote shell channel for an interactive ssh, watches the connection once a
// second (client gone, server unresponsive for 8 s, edited local copies), explains why it
// ended, and carries out the remote file browser's operations.
//
// The controller is not owned; the store destroys the coordinator before the controller.
// Operations are virtual so that tests can stand in a coordinator of their own. Main thread
// only.
class RemoteSessionCoordinator : public QObject {
    Q_OBJECT

public:
    // What every coordinator of a run shares. The store builds it once and hands each one a
    // copy.
    struct Environment {
        // Null: SSHPreferences::shared().
        SSHPreferences* preferences = nullptr;
        // Where downloads are saved.
        QString downloadsDirectory;
        // Root of the local copies of remote files opened for editing (private to the user).
        QString editsDirectory;
        // The channel's folder for downloads in progress (private to the user).
        QString transfersDirectory;
        // Opens a finished edit copy; false when nothing could. Null: openInTextEditor() with
        // the live sources and runInNewSession.
        std::function<bool(const QString& path)> openFile;
        // Runs a shell command line in a new session of the application named `name`; the
        // session store sets it.
        std::function<void(const QString& commandLine, const QString& name)> runInNewSession;
        RemoteShellChannel::Configuration channelConfiguration;
        // Null: Clock::system().
        Clock* clock = nullptr;
        // Null: RemoteClientDetector::detect.
        std::function<std::optional<DetectedRemoteClient>(int terminalFileDescriptor, pid_t shell)> detectClient;

        // Downloads into the XDG download folder; edit copies and transfers under
        // ~/.cache/Quillora; edit copies open with openInTextEditor().
        // Removes what earlier runs left of downloads they did not finish (PartialDownloads).
        static Environment live(SSHPreferences& preferences);
        // Opens `path` as text in the editor TextEditorChoice picks: a program with a window of
        // its own is started on its own, one that needs a terminal runs in a new session. Never
        // runs the file, never chooses by its extension. False when nothing could open it.
        static bool openInTextEditor(const QString& path, const TextEditorChoice::Sources& sources,
                                     const std::function<void(const QString& commandLine, const QString& name)>& runInNewSession);
    };

    static constexpr qint64 maximumUploadBytes = 536870912;

    RemoteSessionCoordinator(TerminalSessionControlling* controller, RemoteSessionState* state,
                             const Environment& environment, QObject* parent = nullptr);
    ~RemoteSessionCoordinator() override;

    // A remote session was recognised in the terminal.
    std::function<void(const RemoteLaunchDescription& description)> onConnected;
    // A recognised remote session ended; `reason` explains a lost connection when known, read
    // only from what was printed since the connection began.
    std::function<void(const RemoteLaunchDescription& description, const std::optional<QString>& reason)> onDisconnected;

    // The local shell is about to run `command`.
    virtual void noteLocalCommandStarted(const QString& command);
    // The local shell shows its prompt again; a running remote session ends with `exitStatus`.
    virtual void noteLocalPrompt(std::optional<std::int32_t> exitStatus);
    virtual void noteOutput();
    virtual void noteUserInput();
    // The store's once-a-second tick, given only while a client is known. A client whose
    // process is gone ends the session without an exit status; where the local shell reports
    // its prompts, only once the prompt (which ends it with the status) has not come for a few
    // seconds.
    virtual void tick(const QDateTime& now);

    // An ssh or mosh client was found in the terminal.
    virtual bool hasClient() const;
    // How the recognised remote session was launched.
    virtual std::optional<RemoteLaunchDescription> launchDescription() const;
    virtual std::optional<QDateTime> lastUserInputAt() const;

    RemoteSessionState* state() const { return m_state; }
    const Environment& environment() const { return m_environment; }
    TerminalSessionControlling* controller() const;
    // The remote shell integration's channel, while it is set up.
    virtual RemoteShellChannel* channel() const;
    // The channel is active with at least one installed level, so a dropped file can be
    // uploaded instead of typed.
    virtual bool acceptsUploads() const;
    // Uploads local files into `remoteDirectory`; returns one line per skipped file: its name
    // and ": not connected", ": only files can be uploaded", ": larger than 512 MB" or
    // ": couldn't be read".
    virtual QStringList requestUpload(const QStringList& localPaths, const QString& remoteDirectory);

    // Cancels a queued or running transfer on the shell channel, when there is one.
    virtual void cancelTransfer(const QString& transferID);

    // The user chose to keep waiting for a server that stopped answering: the unresponsive
    // mark goes, and the last typed input is forgotten.
    virtual void keepWaiting();
    // SIGTERM to a known client through its pidfd, and SIGKILL two seconds later if it is
    // still there. The connection then ends with the reason "You ended the connection.".
    virtual void disconnect();
    // Cancels pending probes and tears the remote session down without a callback.
    virtual void shutdown();

    // --- The remote file browser's operations ---
    void refreshTree();
    void toggleExpansion(const RemoteFileEntry& entry);
    void showParentFolder();
    void showWorkingDirectory();
    // Saves a file into the downloads folder under a free name: it is written beside that name
    // and takes it when complete, or the next free one when a file appeared there meanwhile.
    void download(const RemoteFileEntry& entry);
    // Downloads a private copy and opens it in the text editor; changes are reported in the
    // state's edited files and sent back with saveBack().
    void editLocally(const RemoteFileEntry& entry);
    void saveBack(const RemoteEditedFile& file);
    void discardEdit(const RemoteEditedFile& file);
    // Removes a settled transfer row.
    void dismissTransfer(const QString& transferID);

    // The name of a local copy: "/" becomes "-", a C0 control character its symbol (ESC "␛",
    // NUL "␀"), DEL "␡" and a C1 control character U+FFFD; blanks are trimmed; "", "." and ".."
    // become "file". The remote path itself is never changed.
    static QString sanitizedComponent(const QString& name);
    // `folder`/`name` (sanitised), or the first free "base N.ext" (report 2.pdf, notes 2).
    static QString uniquePath(const QString& folder, const QString& name);
    // The edit copy of `remotePath` under `editsFolder`/`connection`, with "." and ".."
    // resolved, so two remote files never share a copy.
    static QString editCopyPath(const QString& editsFolder, const QString& connection, const QString& remotePath);

private:
    // A copy as it was when last in step with the server. The size is kept besides the date:
    // file times move in clock ticks, so a change made within the same tick as the download
    // would otherwise go unseen.
    struct Baseline {
        QString localPath;
        QDateTime modified;
        qint64 size = -1;

        bool isChangedIn(const QFileInfo& copy) const;
    };

    Clock& clock() const;
    SSHPreferences& preferences() const;
    // The controller as the channel's terminal, when it is one.
    RemoteShellTerminal* remoteTerminal() const;
    void cancelProbes();
    void probe();
    void connect(const DetectedRemoteClient& client);
    void end(std::optional<std::int32_t> exitStatus);
    void teardown();
    void checkEditedFiles();
    void downloadFinished(const QString& transferID, const QString& temporaryFile);
    void uploadFinished(const QString& remotePath, const RemoteShellStatus& status);
    void removeEditedEntries(const QString& remotePath);
    bool openEditCopy(const QString& path);
    void requestListing(const QString& path);
    QString connectionKey() const;

    QPointer<QObject> m_controllerObject;
    bool m_controllerIsObject;
    TerminalSessionControlling* m_controller;
    RemoteSessionState* m_state;
    Environment m_environment;
    std::optional<DetectedRemoteClient> m_client;
    // When a tick first found the client's process gone (monotonic milliseconds).
    std::optional<qint64> m_clientGoneAt;
    std::optional<RemoteLaunchDescription> m_launchDescription;
    std::unique_ptr<RemoteShellChannel> m_channel;
    bool m_localCommandRunning = false;
    bool m_hasSeenLocalPrompt = false;
    std::optional<QString> m_lastLocalCommand;
    // Where the output of the last local command began, and where that of the connection did.
    std::optional<TerminalCursorAnchor> m_commandStart;
    std::optional<TerminalCursorAnchor> m_connectionStart;
    // The user asked the client to quit (Disconnect): the connection's end is theirs.
    bool m_disconnectRequested = false;
    std::optional<qint64> m_lastProbeAt; // monotonic milliseconds
    std::vector<std::unique_ptr<ClockTimer>> m_probes;
    std::optional<QDateTime> m_lastUserInputAt;
    QDateTime m_lastOutputAt;
    std::optional<QDateTime> m_lastEditCheckAt;
    // The names downloads were asked for under, by transfer id: the next free one is made from
    // it when a file took the chosen one meanwhile.
    QHash<QString, QString> m_downloadNames;
    // Edit baselines by connection, so that they survive a reconnect to the same destination.
    QHash<QString, QHash<QString, Baseline>> m_editBaselines;
};
