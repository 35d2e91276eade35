#pragma once

#include "Models/RemoteTransfer.h"
#include "Models/TerminalCursorAnchor.h"
#include "Platform/ProcessHandle.h"
#include "Services/Remote/PTYDataWriter.h"
#include "Services/Remote/RemoteShellIdentity.h"
#include "Services/Remote/RemoteShellSignal.h"
#include "Services/Remote/RemoteShellStatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QFile;
class RemoteSessionState;
class RemoteShellTerminal;

// Drives the in-band shell integration of one ssh connection: it types a loader line into
// the remote bash or zsh at a quiet login prompt, sends the integration script, and then runs
// the remote file browser's operations (listings, downloads, uploads) one at a time, each as a
// hidden line typed at an idle prompt, with its output concealed and the user's keystrokes held
// until the prompt that ends it. Shells started on top of an integrated shell (sudo -i, another
// ssh) are followed as levels; work queued for a level that has gone fails.
//
// Everything the channel learns is published into the session's RemoteSessionState. All
// timing goes through the Clock: an evaluation timer (the earliest request wins) and one
// deadline slot shared by the install handshake, the dismissal of an unsupported shell and the
// once-a-second operation watchdog.
//
// The terminal is not owned and may go first; every step that needs it does nothing without
// it. Main thread only.
class RemoteShellChannel final : public QObject {
    Q_OBJECT

public:
    enum class Phase { watching, installing, active, stopped };

    struct Configuration {
        double promptQuietInterval = 0.15;
        double loginQuietInterval = 0.35;
        double handshakeTimeout = 6;
        double installTimeout = 10;
        double operationTimeout = 15;
        double transferStallTimeout = 30;
        bool installsAutomatically = true;
        // Where the integration scripts are looked up; empty for the application's resources.
        QString resourceFolder;
    };

    // `terminal` must be a QObject (it is watched for destruction). A download in progress is
    // written beside its destination under a name of PartialDownloads, or into
    // `temporaryDirectory` (made private to the user, 0700, when missing) when the
    // destination's folder takes no file.
    RemoteShellChannel(RemoteShellTerminal* terminal, RemoteSessionState* state, const Configuration& configuration,
                       const QString& temporaryDirectory, Clock& clock, QObject* parent = nullptr);
    ~RemoteShellChannel() override;

    // The client process that carries what is typed into the terminal to the remote shell (the
    // ssh client). Upload data is meant for it alone: a stream ends once it is gone.
    void setRemoteClient(ProcessHandle::Shared client) { m_client = std::move(client); }

    Phase phase() const { return m_phase; }
    // The innermost installed shell shows its prompt with nothing typed at it since, no
    // operation runs and no full-screen program is up: a typed command line runs there.
    bool isAtIdlePrompt() const;
    // Installed shell levels, the login shell's first.
    int levelCount() const { return static_cast<int>(m_integrations.size()); }

    // The session's terminal printed output / the user typed.
    void noteOutput();
    void noteInput();
    // Ends everything: open transfers fail with "Disconnected", concealment ends, input is
    // released, and no timer of the channel fires again.
    void shutdown();

    // A new install attempt at the next quiet moment, even at a line that does not look like
    // a prompt. At a paused level it is how the user allows an install into the nested shell.
    void installNow();

    // Lists a remote folder into the state's listings.
    void requestListing(const QString& path);
    // Queues a download into `localPath` (the coordinator moves the finished temporary file
    // there); the operation id, which is also the transfer's id, or absent when the channel
    // takes no operations now.
    std::optional<QString> requestDownload(const QString& remotePath, const QString& localPath,
                                           RemoteTransfer::Purpose purpose);
    // Queues an upload of `data` (read from `localPath`) over `remotePath`.
    std::optional<QString> requestUpload(const QByteArray& data, const QString& localPath, const QString& remotePath,
                                         RemoteTransfer::Purpose purpose);
    // The same for a file already encoded as its data lines and end line
    // (RemoteShellScript::dataBlock with the trailer ".\n"), `byteCount` bytes long, so that a
    // large file is never held twice.
    std::optional<QString> requestEncodedUpload(const QByteArray& payload, qint64 byteCount, const QString& localPath,
                                                const QString& remotePath, RemoteTransfer::Purpose purpose);
    void cancelTransfer(const QString& id);

    // A download finished: its operation id and the temporary file holding it.
    std::function<void(const QString& operation, const QString& temporaryFile)> onDownloadFinished;
    // An upload ended with this status (ok, cancelled or the failure).
    std::function<void(const QString& remotePath, const RemoteShellStatus& status)> onUploadFinished;

    // The signal entry point; the terminal's signal handler calls it.
    void handle(const RemoteShellSignal& signal, const std::optional<TerminalCursorAnchor>& anchor);

private:
    struct Install;
    // One installed shell level; `key` is carried by each of its messages.
    struct Integration {
        QString key;
        RemoteShellIdentity identity;
        int promptRows = 1;
        // Where the cursor stood at the level's last prompt: an operation's lines are erased
        // from there.
        std::optional<TerminalCursorAnchor> promptAnchor;
        qint64 promptInputSequence = 0;
        bool promptLineWasEmpty = true;
        // The level shows a prompt and has not timed out since.
        bool hasPrompt = true;
        int consecutiveFailures = 0;
    };
    struct Operation;
    struct Running;
    struct PendingNested {
        QString description;
        qint64 inputSequence = 0;
    };
    struct AutoListing {
        QString path;
        RemoteShellStatus status;
        QStringList chunks;
        qsizetype size = 0;
    };

    RemoteShellTerminal* terminal() const;

    // Timers.
    void armDeadline(double seconds, std::function<void()> step);
    void cancelDeadline();
    void scheduleEvaluation(double seconds);
    void evaluate();
    bool needsQuietMoments() const;

    // Install.
    void considerLoginInstall(RemoteShellTerminal* terminal);
    void closeLoginWindowIfTypingAtAPrompt();
    void giveUpBecauseTyping();
    void beginInstall(bool nested);
    void handleLoader(const RemoteLoaderReply& reply);
    void handleInstallMessage(const RemoteShellMessage& message);
    void completeInstall();
    void abandonInstall(const QString& reason);
    void dismissUnsupportedShell();
    void stop(const QString& reason, bool canRetry, bool nested);

    // Levels.
    void handleMessage(const RemoteShellMessage& message, int level, const std::optional<TerminalCursorAnchor>& anchor);
    void handlePrompt(int level, const std::optional<TerminalCursorAnchor>& anchor);
    void setWorkingDirectory(const QString& path);
    void noteCommandStarted(const QString& command);
    void noteNestedLaunchIfSubmitted();
    void considerNestedInstall(RemoteShellTerminal* terminal);
    int levelIndex(const QString& key) const;

    // Queue.
    QString enqueue(int type, const QString& path, const QByteArray& data);
    // A waiting transfer in the state's list (the size, when known: an upload's).
    void appendTransferRow(const QString& id, RemoteTransfer::Direction direction, std::optional<qint64> byteCount,
                           const QString& localPath, const QString& remotePath, RemoteTransfer::Purpose purpose);
    void updateWaitingFlag();
    void dropStaleOperations();
    bool isIdle(const Integration& integration, RemoteShellTerminal* terminal);
    void start(const Operation& operation, const Integration& integration);
    void watchdog(const QString& id);
    void timeOut();

    // Replies.
    void handleListingBegin(const RemoteShellMessage::ListingBegin& message);
    void handleListingData(const RemoteShellMessage::ListingData& message);
    void handleListingEnd(const RemoteShellMessage::ListingEnd& message, int level);
    void applyListing(const QString& path, const RemoteShellStatus& status, const QStringList& chunks, bool overflowed);
    void handleDownloadBegin(const RemoteShellMessage::DownloadBegin& message);
    void openDownload(std::optional<qint64> byteCount);
    void handleDownloadData(const RemoteShellMessage::DownloadData& message);
    void handleDownloadEnd(const RemoteShellMessage::DownloadEnd& message);
    void handleReceiveReady(const RemoteShellMessage::ReceiveReady& message);
    void uploadProgress(const QString& id, qint64 written, qint64 total, qint64 fileSize);
    void closeDownload(bool deleting);
    void complete();
    void failTransfer(const QString& id, const QString& reason);
    void updateTransfer(const QString& id, const std::function<void(RemoteTransfer&)>& change);

    RemoteSessionState* m_state;
    QPointer<QObject> m_terminalObject;
    RemoteShellTerminal* m_terminal;
    Configuration m_configuration;
    QString m_temporaryDirectory;
    Clock& m_clock;
    Phase m_phase = Phase::watching;
    std::vector<Integration> m_integrations;
    std::unique_ptr<Install> m_install;
    QList<Operation> m_queue;
    std::unique_ptr<Running> m_running;
    std::optional<PendingNested> m_pendingNested;
    std::optional<AutoListing> m_autoListing;
    std::unique_ptr<ClockTimer> m_evaluation;
    std::unique_ptr<ClockTimer> m_deadline;
    std::optional<qint64> m_evaluationFireAt; // monotonic milliseconds
    bool m_manualInstallRequested = false;
    bool m_nestedInstallAllowed = false;
    QSet<QString> m_cancelledBeforeStreaming;
    ProcessHandle::Shared m_client;
};
