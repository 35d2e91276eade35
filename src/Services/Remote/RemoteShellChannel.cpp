/*
 * Sets up a helper script in a remote shell by typing it into the user's terminal, then runs
 * listings, downloads and uploads as lines typed at that shell's prompt with their output hidden.
 * Terminal activity schedules evaluate(), which waits for a quiet moment and then begins an
 * install or starts the next queued operation. Replies arrive through the terminal's signal
 * handler in handle(), which routes them by key to the install under way or to one of the stacked
 * integrations, one for each nested shell. An operation ends at the next prompt of its own shell,
 * or in timeOut() when none comes. While m_install or m_running is set, evaluate() starts nothing
 * else, and results are published through m_state.
 */
#include "Services/Remote/RemoteShellChannel.h"

#include "Models/RemoteFileEntry.h"
#include "Models/RemoteSessionState.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Services/Remote/NestedShellLauncher.h"
#include "Services/Remote/PartialDownloads.h"
#include "Services/Remote/RemoteListingDecoder.h"
#include "Services/Remote/RemotePromptHeuristics.h"
#include "Services/Remote/RemoteShellScript.h"
#include "Services/Remote/RemoteShellTerminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRemoteShellChannel, "Quillora.RemoteShellChannel")

namespace {

// A new kind needs a look at start(), watchdog() and complete(). A kind they don't name would send
// an upload line, get the transfer time limit and be finished as a listing.
enum OperationType { listOperation, downloadOperation, uploadOperation };

// The operation id of listings that no request here asked for. They are collected in m_autoListing
// instead of m_running.
const QString autoOperation = QStringLiteral("auto");

// Rounds to the nearest millisecond, so 0.0126 s gives 13. NaN, zero and negative values give 0,
// which makes a timer due at once.
qint64 milliseconds(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return 0;
    return static_cast<qint64>(std::llround(seconds * 1000));
}

// Milliseconds from `then` to `now`; "infinite" without a time.
qint64 silenceSince(const std::optional<QDateTime>& then, const QDateTime& now)
{
    // The maximum makes a terminal without any output or input yet count as quiet, and lets
    // std::min in the callers pick the other time.
    if (!then || !then->isValid())
        return std::numeric_limits<qint64>::max();
    // A `then` later than `now` gives a negative value, which the callers read as not quiet yet.
    return then->msecsTo(now);
}

// The ledger keeps the typed line as bytes, and the screen line it is compared with is text.
QString decodedDraft(const TerminalInputLedger& ledger)
{
    return QString::fromUtf8(ledger.draft);
}

// The largest base64 text of one listing: the decoded cap plus the base64 overhead.
constexpr qsizetype maximumListingText = RemoteListingDecoder::maximumBlockBytes / 3 * 4 + 4;

// Makes `folder` when missing, private to the user, and refuses one that is a symbolic link,
// belongs to someone else or is open to others.
bool preparePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Parents as needed, each 0700 when made here.
    for (qsizetype i = 1; i <= path.size(); ++i) {
        // For "/a/b" this makes "/a" and then "/a/b"; starting at 1 skips the leading slash. The
        // results are ignored because a folder that exists also makes mkdir fail, and the checks
        // below decide.
        if (i == path.size() || path.at(i) == '/')
            ::mkdir(path.left(i).constData(), 0700);
    }
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link to a folder fails the S_ISDIR test
    // instead of being followed.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // Rights of group and others are taken away, and the folder is refused if that fails. With
    // mode 0755 the mask leaves 055, so the folder is set to 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

// One handshake with a shell, from typing the loader line to the first prompt of the loaded
// script. It exists while m_install is set, and completeInstall() turns it into an Integration.
struct RemoteShellChannel::Install {
    // The stages advance in this order: the loader's reply leads to awaitingReady, the script's
    // Ready message to awaitingPrompt, and the prompt after that completes the install. A message
    // that comes at another stage is ignored.
    enum class Stage { awaitingLoader, awaitingReady, awaitingPrompt };
    // Sent with the loader line and expected back in the loader's reply.
    QString token;
    // Marks the messages of the script being installed, and becomes the key of the new level.
    QString key;
    // Must come back in the script's Ready message, or that message is ignored.
    QString boot;
    Stage stage = Stage::awaitingLoader;
    // Set once the loader reports an unsupported shell. The install then waits for the output to
    // fall silent before the terminal is given back.
    bool isDismissing = false;
    // This and the next two fields are filled from the Ready message and read in
    // completeInstall().
    std::optional<RemoteShellIdentity> identity;
    std::optional<QString> workingDirectory;
    int promptRows = 1;
    // A failed nested install leaves the levels below it in place, while a failed login install
    // stops the channel.
    bool isNested = false;
};

// One request in the queue, later copied into Running. The fields after `path` matter for some
// kinds only.
struct RemoteShellChannel::Operation {
    QString id;
    int type = listOperation;
    QString path;
    // An upload's bytes, or its encoded data lines and end line (then `data` is empty).
    QByteArray data;
    // Set by requestEncodedUpload(). When it is empty, handleReceiveReady() encodes `data` itself.
    QByteArray payload;
    // The size of the file, not of its encoded text. It goes into the receive line and is the base
    // for upload progress.
    qint64 byteCount = 0;
    // The key of the shell that was innermost when the request was queued. dropStaleOperations()
    // drops the request if another shell is innermost by the time it could run.
    QString integrationKey;
    // Where a download goes once it is complete.
    QString localPath;
};

// State of the one operation that has been sent to the shell. It lives from start() until
// complete(), timeOut() or shutdown().
struct RemoteShellChannel::Running {
    Operation operation;
    // The level whose next prompt ends the operation.
    QString integrationKey;
    // Unset until the reply begins. If it is still unset at the closing prompt, complete() can
    // record the folder as failed.
    std::optional<QString> listingPath;
    RemoteShellStatus listingStatus = RemoteShellStatus::Kind::Ok;
    QStringList chunks;
    // The summed length of `chunks`, held against maximumListingText.
    qsizetype chunkSize = 0;
    bool listingOverflowed = false;
    std::unique_ptr<QFile> download;
    // The partial file being written, not the final localPath of the operation.
    std::optional<QString> downloadPath;
    // Starts as the status the remote side announced and turns to Failed or Corrupt when something
    // goes wrong here. `result` becomes Ok at the end message only if this is still Ok.
    std::optional<RemoteShellStatus> downloadStatus;
    std::optional<qint64> announcedBytes;
    std::optional<RemoteShellStatus> result;
    std::optional<RemoteDataStream> stream;
    // Monotonic milliseconds, read by watchdog(). Transfers move it forward; for a listing it
    // stays at the start time.
    qint64 lastProgressAt = 0;
    qint64 receivedBytes = 0;
    // Far enough in the past that the first piece of data is published at once. Half the minimum
    // is used because subtracting the minimum itself from the current time would overflow.
    qint64 progressPublishedAt = std::numeric_limits<qint64>::min() / 2;
};

// `terminal` is kept both as the interface pointer and as the QObject behind it, and terminal()
// uses the second to tell whether the first may be used. A terminal that is not a QObject
// therefore counts as absent.
RemoteShellChannel::RemoteShellChannel(RemoteShellTerminal* terminal, RemoteSessionState* state,
                                       const Configuration& configuration, const QString& temporaryDirectory,
                                       Clock& clock, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_terminalObject(dynamic_cast<QObject*>(terminal))
    , m_terminal(terminal)
    , m_configuration(configuration)
    , m_temporaryDirectory(temporaryDirectory)
    , m_clock(clock)
    , m_evaluation(clock.createTimer())
    , m_deadline(clock.createTimer())
{
    m_evaluation->setSingleShot(true);
    m_evaluation->setCallback([this] {
        // Forgotten before evaluate() runs, because evaluate() may schedule again and
        // scheduleEvaluation() compares with this time.
        m_evaluationFireAt.reset();
        evaluate();
    });
    m_deadline->setSingleShot(true);
    if (terminal) {
        // The handler is stored in the terminal, which can outlive the channel. The guarded
        // pointer turns signals that come after that into no-ops.
        QPointer<RemoteShellChannel> self(this);
        terminal->remoteSignalHandler = [self](const RemoteShellSignal& signal,
                                               const std::optional<TerminalCursorAnchor>& anchor) {
            if (self)
                self->handle(signal, anchor);
        };
    }
    if (m_configuration.installsAutomatically) {
        m_state->setIntegration(RemoteIntegrationStatus::connecting());
    } else {
        // With the phase stopped and no integration, evaluate() does nothing until installNow()
        // sets the phase back to watching.
        m_state->setIntegration(
            RemoteIntegrationStatus::unavailable(QStringLiteral("Shell integration is off for this connection."), true));
        m_phase = Phase::stopped;
    }
    scheduleEvaluation(m_configuration.loginQuietInterval);
}

RemoteShellChannel::~RemoteShellChannel() = default;

RemoteShellTerminal* RemoteShellChannel::terminal() const
{
    // The place to get the terminal from: after shutdown() has cleared m_terminalObject this gives
    // null, though m_terminal still holds the old address.
    return m_terminalObject ? m_terminal : nullptr;
}

// --- Timers ---

void RemoteShellChannel::armDeadline(double seconds, std::function<void()> step)
{
    // One timer serves the handshake, the install, the dismissal and the watchdog, so arming it
    // replaces the step that was pending. This works because an install and an operation don't run
    // at the same time.
    m_deadline->stop();
    m_deadline->setCallback(std::move(step));
    m_deadline->start(std::chrono::milliseconds(milliseconds(seconds)));
}

void RemoteShellChannel::cancelDeadline()
{
    m_deadline->stop();
}

void RemoteShellChannel::scheduleEvaluation(double seconds)
{
    const qint64 delay = milliseconds(seconds);
    const qint64 fireAt = m_clock.monotonicMilliseconds() + delay;
    // Keeps the earlier of two times. With an evaluation due at 1000 and a request for 1300 the
    // first stays, while a request for 800 replaces it. Steady output therefore can't push the
    // evaluation back; the silence checks schedule it again for the time still missing.
    if (m_evaluation->isActive() && m_evaluationFireAt && *m_evaluationFireAt <= fireAt)
        return;
    m_evaluation->stop();
    m_evaluationFireAt = fireAt;
    m_evaluation->start(std::chrono::milliseconds(delay));
}

// Tells whether terminal activity should lead to another look at the prompt. During an install or
// operation the replies and the deadline drive the work instead, and an idle channel with nothing
// queued needs no timer.
bool RemoteShellChannel::needsQuietMoments() const
{
    // Has to come before the next test, which answers no for any other install.
    if (m_install && m_install->isDismissing)
        return true;
    if (m_running || m_install)
        return false;
    // Without an integration there is something to wait for only while the login window is open.
    if (m_integrations.empty())
        return m_phase == Phase::watching;
    if (!m_queue.isEmpty())
        return true;
    return m_pendingNested.has_value();
}

void RemoteShellChannel::noteOutput()
{
    if (!needsQuietMoments())
        return;
    if (m_install && m_install->isDismissing) {
        // Each piece of output arms the deadline afresh, so the dismissal runs after the shell has
        // been silent for twice the prompt interval. scheduleEvaluation() would not do here, as it
        // keeps the earlier time.
        armDeadline(2 * m_configuration.promptQuietInterval, [this] { dismissUnsupportedShell(); });
        return;
    }
    scheduleEvaluation(m_integrations.empty() ? m_configuration.loginQuietInterval
                                              : m_configuration.promptQuietInterval);
}

void RemoteShellChannel::noteInput()
{
    if (m_install || m_running)
        return;
    // This call and the next can change what needsQuietMoments() answers, the first by stopping
    // the phase and the second by setting m_pendingNested, so the question comes after them.
    closeLoginWindowIfTypingAtAPrompt();
    noteNestedLaunchIfSubmitted();
    if (needsQuietMoments())
        scheduleEvaluation(m_integrations.empty() ? m_configuration.loginQuietInterval
                                                  : m_configuration.promptQuietInterval);
}

// The single place where installs and queued operations begin. It runs from the evaluation timer,
// and it returns without effect while an install or operation is under way, since both type into
// the same shell.
void RemoteShellChannel::evaluate()
{
    RemoteShellTerminal* const t = terminal();
    if (!t || m_running || m_install)
        return;
    if (m_integrations.empty()) {
        // A request by the user counts even when automatic installation is off.
        if (m_phase == Phase::watching && (m_configuration.installsAutomatically || m_manualInstallRequested))
            considerLoginInstall(t);
        return;
    }
    // Done before the queue is read, so that takeFirst() below yields an operation meant for the
    // innermost shell.
    dropStaleOperations();
    // A copy, so it stays valid whatever happens to m_integrations while it is in use.
    const Integration top = m_integrations.back();
    if (isIdle(top, t)) {
        if (!m_queue.isEmpty())
            start(m_queue.takeFirst(), top);
        // Comes after start(), which sets m_running and thereby ends the waiting state.
        updateWaitingFlag();
    } else {
        updateWaitingFlag();
        // A prompt that isn't idle may mean that the user has started another shell on top.
        considerNestedInstall(t);
    }
}

// --- Install ---

void RemoteShellChannel::considerLoginInstall(RemoteShellTerminal* t)
{
    const QDateTime now = m_clock.now();
    const TerminalInputLedger& ledger = t->inputLedger();
    // The shorter silence counts, so both the output and the typing must have been quiet long
    // enough.
    const qint64 silence = std::min(silenceSince(t->lastOutputAt(), now), silenceSince(ledger.lastInputAt, now));
    const qint64 quiet = milliseconds(m_configuration.loginQuietInterval);
    if (silence < quiet) {
        // Comes back when the missing time has passed. With 800 ms wanted and 300 ms of silence
        // that is 0.51 s; the extra 10 ms keeps the next check from landing just short of the
        // limit.
        scheduleEvaluation(double(quiet - silence) / 1000 + 0.01);
        return;
    }
    const TerminalPromptLineSnapshot snapshot = t->promptLineSnapshot();
    // No timer is set while a full-screen program is showing. The next output or input schedules
    // another look through noteOutput() or noteInput().
    if (snapshot.isAlternateScreen)
        return;
    // When the user asked for the install, the line need not look like a prompt; an empty input
    // line is enough. With something typed on it, the channel shows that it is waiting, and later
    // activity brings it back here.
    if (m_manualInstallRequested) {
        if (ledger.pendingByteCount != 0) {
            m_state->setWaitingForPrompt(true);
            return;
        }
        m_state->setWaitingForPrompt(false);
        beginInstall(false);
        return;
    }
    const QString typed = decodedDraft(ledger);
    // Typed text that shows at the end of the line, such as "ls" in "$ ls", means the user is
    // already working there. Text that isn't echoed, as at a password question, doesn't match, so
    // the login window stays open.
    if (ledger.pendingByteCount > 0 && ledger.draftIsReliable && !typed.isEmpty() && snapshot.text.endsWith(typed)) {
        giveUpBecauseTyping();
        return;
    }
    // With a line that doesn't look like a prompt nothing is decided, and further output or input
    // leads to the next check.
    if (RemotePromptHeuristics::looksLikeShellPrompt(snapshot)) {
        if (ledger.pendingByteCount != 0)
            giveUpBecauseTyping();
        else
            beginInstall(false);
    }
}

// The quick form of the typing check in considerLoginInstall(). noteInput() calls it at once,
// without waiting for silence, so that no install begins in the middle of the user's first
// command.
void RemoteShellChannel::closeLoginWindowIfTypingAtAPrompt()
{
    RemoteShellTerminal* const t = terminal();
    if (!m_integrations.empty() || m_phase != Phase::watching || m_manualInstallRequested
        || !m_configuration.installsAutomatically || !t)
        return;
    const TerminalInputLedger& ledger = t->inputLedger();
    if (ledger.pendingByteCount <= 0 || !ledger.draftIsReliable)
        return;
    const QString typed = decodedDraft(ledger);
    // Two characters are needed because the test below also tries the text without its last one.
    // For a single character that would be the empty string, which every line ends with.
    if (typed.size() < 2)
        return;
    const QString line = t->promptLineSnapshot().text;
    // The echo may lag one key behind: with "ls" typed, a line ending in "l" counts too.
    if (line.endsWith(typed) || line.endsWith(typed.chopped(1)))
        giveUpBecauseTyping();
}

void RemoteShellChannel::giveUpBecauseTyping()
{
    m_manualInstallRequested = false;
    // Stopping the phase closes the login window; installNow() opens it again.
    m_phase = Phase::stopped;
    m_state->setIntegration(RemoteIntegrationStatus::unavailable(
        QStringLiteral("You started typing before the file browser could be set up."), true));
    updateWaitingFlag();
}

// Starts the handshake by typing the loader line. The rest happens in handleLoader(),
// handleInstallMessage() and completeInstall(), or in abandonInstall() if the deadline passes
// first.
void RemoteShellChannel::beginInstall(bool nested)
{
    RemoteShellTerminal* const t = terminal();
    if (!t)
        return;
    m_install = std::make_unique<Install>();
    // Made afresh for each install, so late replies to an earlier one don't match.
    m_install->token = RemoteShellScript::makeToken(8);
    m_install->key = RemoteShellScript::makeToken(32);
    m_install->boot = RemoteShellScript::makeToken(8);
    m_install->isNested = nested;
    // A nested install leaves the phase active and the status alone, because the levels below are
    // still installed.
    if (!nested) {
        m_phase = Phase::installing;
        m_state->setIntegration(RemoteIntegrationStatus::installing());
    }
    // Hiding begins before the line is sent, so that its echo is concealed too.
    t->beginHiddenOperation();
    t->sendToShell(QString::fromUtf8(RemoteShellScript::loaderLine(m_install->token)));
    armDeadline(m_configuration.handshakeTimeout, [this] {
        abandonInstall(QStringLiteral("The remote shell didn't answer. It may not be bash or zsh."));
    });
}

void RemoteShellChannel::handleLoader(const RemoteLoaderReply& reply)
{
    // Skips replies that are late or doubled: the stage has moved on, the token belongs to another
    // install or the shell is already being dismissed.
    if (!m_install || m_install->stage != Install::Stage::awaitingLoader || m_install->isDismissing
        || reply.token() != m_install->token)
        return;
    if (reply.as<RemoteLoaderReply::Unsupported>()) {
        // The install isn't ended at once because the shell may still be printing. noteOutput()
        // pushes the deadline back until that stops.
        m_install->isDismissing = true;
        armDeadline(2 * m_configuration.promptQuietInterval, [this] { dismissUnsupportedShell(); });
        return;
    }
    const auto* ready = reply.as<RemoteLoaderReply::Ready>();
    const std::optional<QString> script = RemoteShellScript::script(ready->shell, m_configuration.resourceFolder);
    if (!script) {
        abandonInstall(QStringLiteral("The integration script is missing from this copy of Quillora."));
        return;
    }
    // Set before the payload goes out; from here on a second loader reply is ignored.
    m_install->stage = Install::Stage::awaitingReady;
    if (RemoteShellTerminal* const t = terminal())
        t->sendToShell(QString::fromUtf8(RemoteShellScript::payloadLines(*script, m_install->key, m_install->boot).join()));
    // Replaces the handshake deadline, which the loader's reply has met, with one for loading the
    // script.
    armDeadline(m_configuration.installTimeout,
                [this] { abandonInstall(QStringLiteral("The remote shell didn't finish setting up.")); });
}

// Called from handle() once the key has matched, so m_install is known to be set.
void RemoteShellChannel::handleInstallMessage(const RemoteShellMessage& message)
{
    if (const auto* ready = message.as<RemoteShellMessage::Ready>()) {
        if (ready->bootToken != m_install->boot)
            return;
        m_install->identity = ready->identity;
        m_install->workingDirectory = ready->workingDirectory;
        // At least one row, whatever the shell reports, since the erase after an operation works
        // with this number.
        m_install->promptRows = std::max(1, ready->promptRows);
        m_install->stage = Install::Stage::awaitingPrompt;
        return;
    }
    // A prompt counts only after Ready. It shows that the script has loaded and the shell takes
    // commands again.
    if (message.as<RemoteShellMessage::Prompt>() && m_install->stage == Install::Stage::awaitingPrompt)
        completeInstall();
}

void RemoteShellChannel::completeInstall()
{
    cancelDeadline();
    // Copied and reset before the terminal is called, so that code reached from there no longer
    // sees an install under way.
    const Install install = *m_install;
    m_install.reset();
    RemoteShellTerminal* const t = terminal();
    if (t)
        t->endRemoteOperation(std::nullopt, install.promptRows);
    // Read before releaseHeldInput() below, so the level describes the prompt as it was before any
    // held keys reach the shell.
    const TerminalInputLedger ledger = t ? t->inputLedger() : TerminalInputLedger{};
    const std::optional<TerminalCursorAnchor> anchor = t ? t->currentCursorAnchor() : std::nullopt;
    const RemoteShellIdentity identity = install.identity.value_or(RemoteShellIdentity{});

    Integration level;
    level.key = install.key;
    level.identity = identity;
    level.promptRows = install.promptRows;
    level.promptAnchor = anchor;
    level.promptInputSequence = ledger.sequence;
    level.promptLineWasEmpty = ledger.pendingByteCount == 0;
    level.hasPrompt = true;
    level.consecutiveFailures = 0;
    // Known listings survive when a login install reports the identity the state already has. A
    // nested or different shell starts with an empty file system, as the same paths may mean other
    // files there.
    if (install.isNested || !m_state->identity() || *m_state->identity() != identity)
        m_state->clearFileSystem();
    // The last element is the innermost shell; operations are queued and started for that one.
    m_integrations.push_back(level);
    m_pendingNested.reset();
    m_phase = Phase::active;
    m_manualInstallRequested = false;
    // The permission covers one install, so the next nested shell has to be asked for again.
    m_nestedInstallAllowed = false;
    m_state->setIdentity(identity);
    m_state->setIntegration(RemoteIntegrationStatus::active());
    if (install.workingDirectory && !install.workingDirectory->isEmpty())
        setWorkingDirectory(*install.workingDirectory);
    if (t)
        t->releaseHeldInput();
    qCDebug(lcRemoteShellChannel, "Remote shell integration installed (%s)",
            qUtf8Printable(RemoteShellScript::shellName(identity.shell)));
    scheduleEvaluation(m_configuration.promptQuietInterval);
}

void RemoteShellChannel::abandonInstall(const QString& reason)
{
    if (!m_install)
        return;
    cancelDeadline();
    // Read before the reset, as stop() needs it afterwards.
    const bool nested = m_install->isNested;
    m_install.reset();
    if (RemoteShellTerminal* const t = terminal()) {
        // Shows what the shell printed, which may tell the user why the setup failed.
        // dismissUnsupportedShell() drops the output instead, because there the answer is known.
        t->revealConcealedOutput();
        t->releaseHeldInput();
    }
    stop(reason, true, nested);
}

void RemoteShellChannel::dismissUnsupportedShell()
{
    if (!m_install || !m_install->isDismissing)
        return;
    const bool nested = m_install->isNested;
    m_install.reset();
    if (RemoteShellTerminal* const t = terminal()) {
        // Drops the loader line's echo and the reply; the erase starts at the cursor, where
        // nothing was shown since the line was typed.
        t->endRemoteOperation(t->currentCursorAnchor(), 1);
        t->releaseHeldInput();
    }
    // No retry is offered here, unlike in abandonInstall(), since the shell itself said that it
    // doesn't fit.
    stop(QStringLiteral("This shell isn't supported. The file browser needs bash or zsh."), false, nested);
}

void RemoteShellChannel::stop(const QString& reason, bool canRetry, bool nested)
{
    m_manualInstallRequested = false;
    // A failed nested install doesn't touch the levels below. The phase stays active and the
    // status goes back to paused until one of those shells shows a prompt again.
    if (nested && !m_integrations.empty()) {
        m_state->setIntegration(RemoteIntegrationStatus::paused(
            m_pendingNested ? m_pendingNested->description : QStringLiteral("another shell")));
        return;
    }
    m_phase = Phase::stopped;
    m_state->setIntegration(RemoteIntegrationStatus::unavailable(reason, canRetry));
    updateWaitingFlag();
}

void RemoteShellChannel::installNow()
{
    // One install at a time; a second request changes nothing.
    if (m_install || m_phase == Phase::installing)
        return;
    if (m_phase == Phase::active && !m_integrations.empty()) {
        // A nested shell is installed into only when the user asks for it here.
        if (m_pendingNested) {
            // evaluate() picks this up in considerNestedInstall(), which still waits for silence
            // and for a line that looks like a prompt.
            m_nestedInstallAllowed = true;
            scheduleEvaluation(0);
        }
        return;
    }
    // Opens the login window again from any other state. The manual flag makes
    // considerLoginInstall() skip the prompt check.
    m_phase = Phase::watching;
    m_manualInstallRequested = true;
    m_state->setIntegration(RemoteIntegrationStatus::connecting());
    scheduleEvaluation(0);
}

// --- Levels ---

void RemoteShellChannel::handle(const RemoteShellSignal& signal, const std::optional<TerminalCursorAnchor>& anchor)
{
    // Loader replies carry the install's token rather than a key, so they are sorted out before
    // the key is looked at.
    if (const RemoteLoaderReply* reply = signal.loaderReply()) {
        handleLoader(*reply);
        return;
    }
    const RemoteShellSignal::Message* keyed = signal.keyedMessage();
    if (!keyed)
        return;
    // The key of a running install isn't among the levels until completeInstall() adds it, so it
    // is compared separately.
    if (m_install && keyed->key == m_install->key) {
        handleInstallMessage(keyed->message);
        return;
    }
    const int level = levelIndex(keyed->key);
    // Messages with an unknown key, such as those of a level that has been removed, are dropped.
    if (level >= 0)
        handleMessage(keyed->message, level, anchor);
}

int RemoteShellChannel::levelIndex(const QString& key) const
{
    // Searches from the innermost shell outwards and gives -1 when no level has the key.
    for (int i = levelCount() - 1; i >= 0; --i) {
        if (m_integrations[static_cast<size_t>(i)].key == key)
            return i;
    }
    return -1;
}

// Directory and command reports count from the innermost shell alone. A prompt counts from any
// level, since one from further down tells that the shells above it are gone. The transfer and
// listing handlers match the operation id themselves.
void RemoteShellChannel::handleMessage(const RemoteShellMessage& message, int level,
                                       const std::optional<TerminalCursorAnchor>& anchor)
{
    const bool top = level == levelCount() - 1;
    using M = RemoteShellMessage;
    if (message.as<M::Prompt>()) {
        handlePrompt(level, anchor);
    } else if (const auto* directory = message.as<M::WorkingDirectory>()) {
        if (top)
            setWorkingDirectory(directory->path);
    } else if (const auto* command = message.as<M::CommandStarted>()) {
        if (top)
            noteCommandStarted(command->command);
    } else if (const auto* m = message.as<M::ListingBegin>()) {
        handleListingBegin(*m);
    } else if (const auto* m = message.as<M::ListingData>()) {
        handleListingData(*m);
    } else if (const auto* m = message.as<M::ListingEnd>()) {
        handleListingEnd(*m, level);
    } else if (const auto* m = message.as<M::DownloadBegin>()) {
        handleDownloadBegin(*m);
    } else if (const auto* m = message.as<M::DownloadData>()) {
        handleDownloadData(*m);
    } else if (const auto* m = message.as<M::DownloadEnd>()) {
        handleDownloadEnd(*m);
    } else if (const auto* m = message.as<M::ReceiveReady>()) {
        handleReceiveReady(*m);
    } else if (const auto* m = message.as<M::UploadResult>()) {
        // Only noted here; the upload ends at the prompt that follows, in complete().
        if (m_running && m_running->operation.id == m->operation)
            m_running->result = m->status;
    }
}

// Brings the channel in line with the shell that has just shown its prompt: it ends what ran above
// that shell, finishes the shell's own operation and records the prompt for later idle checks.
void RemoteShellChannel::handlePrompt(int level, const std::optional<TerminalCursorAnchor>& anchor)
{
    RemoteShellTerminal* t = terminal();
    // The prompt of an installed level during a nested install means the nested shell ended before
    // it was set up, so the install is given up without an error.
    if (m_install && m_install->isNested) {
        cancelDeadline();
        m_install.reset();
        if (t) {
            t->revealConcealedOutput();
            t->releaseHeldInput();
        }
    }
    if (level < levelCount() - 1) {
        // Removes the levels above the one that answered: with three levels, a prompt from level 0
        // leaves one. Their listings go as well, as they described another shell's files.
        m_integrations.resize(static_cast<size_t>(level) + 1);
        m_state->clearFileSystem();
        m_state->setIdentity(m_integrations.back().identity);
        m_state->setIntegration(RemoteIntegrationStatus::active());
        m_pendingNested.reset();
        dropStaleOperations();
        // The shell that ran the operation is gone, so its closing prompt won't come. Ending it
        // here saves waiting for the watchdog.
        if (m_running && levelIndex(m_running->integrationKey) < 0)
            timeOut();
    }
    std::optional<TerminalCursorAnchor> promptAnchor = anchor;
    bool completed = false;
    Integration& integration = m_integrations[static_cast<size_t>(level)];
    if (m_running && m_running->integrationKey == integration.key) {
        cancelDeadline();
        t = terminal();
        if (t) {
            // Takes away what the operation left on screen, from the previous prompt on. The
            // anchor that came with the signal was taken before this call, so the current cursor
            // replaces it.
            t->endRemoteOperation(integration.promptAnchor, integration.promptRows);
            promptAnchor = t->currentCursorAnchor();
        } else {
            promptAnchor.reset();
        }
        complete();
        completed = true;
    }
    // Terminal and level are both looked up again because complete() runs the finish callbacks,
    // which can reach other code.
    t = terminal();
    const TerminalInputLedger ledger = t ? t->inputLedger() : TerminalInputLedger{};
    Integration& recorded = m_integrations[static_cast<size_t>(level)];
    // These values describe the untouched prompt. isIdle() compares them with the ledger later,
    // and a changed sequence tells that there was input since.
    recorded.promptAnchor = promptAnchor;
    recorded.promptInputSequence = ledger.sequence;
    recorded.promptLineWasEmpty = ledger.pendingByteCount == 0;
    recorded.hasPrompt = true;
    // A prompt from an installed level means the launched shell has ended or didn't start, so the
    // pause is over and any permission to install there lapses.
    if (m_pendingNested) {
        m_pendingNested.reset();
        m_nestedInstallAllowed = false;
        m_state->setIntegration(RemoteIntegrationStatus::active());
    }
    // Held keys go out after the prompt has been recorded; the other way round, they could already
    // be part of the recorded state.
    if (completed && t)
        t->releaseHeldInput();
    scheduleEvaluation(m_configuration.promptQuietInterval);
}

void RemoteShellChannel::setWorkingDirectory(const QString& path)
{
    if (path.isEmpty())
        return;
    const std::optional<QString> previous = m_state->workingDirectory();
    m_state->setWorkingDirectory(path);
    // The tree root moves when the directory has changed, so a repeated report of the same path
    // leaves the tree as it is.
    if (!previous || *previous != path)
        m_state->setTreeRoot(path);
}

void RemoteShellChannel::noteCommandStarted(const QString& command)
{
    const std::optional<QString> description = NestedShellLauncher::describe(command);
    // Commands for which describe() gives no text don't open another shell and leave the status
    // alone.
    if (!description)
        return;
    RemoteShellTerminal* const t = terminal();
    m_pendingNested = PendingNested{*description, t ? t->inputLedger().sequence : 0};
    m_state->setIntegration(RemoteIntegrationStatus::paused(*description));
}

// Finds the launch of a nested shell from the typed line, for the case that no command message has
// reported it.
void RemoteShellChannel::noteNestedLaunchIfSubmitted()
{
    RemoteShellTerminal* const t = terminal();
    if (!m_configuration.installsAutomatically || m_pendingNested || m_integrations.empty() || !t)
        return;
    const TerminalInputLedger& ledger = t->inputLedger();
    // Looks at lines submitted since the last prompt. With the prompt recorded at sequence 40, a
    // submission at 38 belongs to an earlier command, while one at 45 is examined.
    if (ledger.lastSubmissionSequence <= m_integrations.back().promptInputSequence || !ledger.lastSubmittedLine)
        return;
    if (const std::optional<QString> description = NestedShellLauncher::describe(*ledger.lastSubmittedLine)) {
        m_pendingNested = PendingNested{*description, ledger.lastSubmissionSequence};
        m_state->setIntegration(RemoteIntegrationStatus::paused(*description));
    }
}

void RemoteShellChannel::considerNestedInstall(RemoteShellTerminal* t)
{
    if (!m_configuration.installsAutomatically || m_integrations.empty())
        return;
    // Runs first because it may set m_pendingNested, which the next test reads.
    noteNestedLaunchIfSubmitted();
    // A shell the user started on top (root, a container, a further host) is installed into
    // only once the user asked for the file browser there.
    if (!m_pendingNested || !m_nestedInstallAllowed)
        return;
    const QDateTime now = m_clock.now();
    const TerminalInputLedger& ledger = t->inputLedger();
    const qint64 silence = std::min(silenceSince(t->lastOutputAt(), now), silenceSince(ledger.lastInputAt, now));
    const qint64 quiet = milliseconds(m_configuration.loginQuietInterval);
    // The same wait for silence as at login, including the extra 10 ms.
    if (silence < quiet) {
        scheduleEvaluation(double(quiet - silence) / 1000 + 0.01);
        return;
    }
    const TerminalPromptLineSnapshot snapshot = t->promptLineSnapshot();
    // Returns without a timer; while m_pendingNested is set, the next output or input schedules
    // another look.
    if (snapshot.isAlternateScreen || ledger.pendingByteCount != 0)
        return;
    if (RemotePromptHeuristics::looksLikeShellPrompt(snapshot))
        beginInstall(true);
}

// --- Queue ---

QString RemoteShellChannel::enqueue(int type, const QString& path, const QByteArray& data)
{
    // Needs at least one integration, because the key of the innermost is read below. The request
    // methods check that before they call.
    Operation operation;
    operation.id = RemoteShellScript::makeToken(8);
    operation.type = type;
    operation.path = path;
    operation.data = data;
    operation.byteCount = data.size();
    operation.integrationKey = m_integrations.back().key;
    m_queue.append(operation);
    updateWaitingFlag();
    // The evaluation comes from the timer and not from this call, so the callers can still fill in
    // localPath or payload and add the transfer row before the operation starts.
    scheduleEvaluation(0);
    return operation.id;
}

void RemoteShellChannel::requestListing(const QString& path)
{
    if (m_phase != Phase::active || m_integrations.empty())
        return;
    // One request for a path is enough while another is queued or running.
    for (const Operation& queued : std::as_const(m_queue)) {
        if (queued.type == listOperation && queued.path == path)
            return;
    }
    if (m_running && m_running->operation.type == listOperation && m_running->operation.path == path)
        return;
    // Marks the folder as loading. The mark is removed by the reply, by complete() or timeOut(),
    // or when the request is dropped as stale.
    QSet<QString> loading = m_state->loadingPaths();
    loading.insert(path);
    m_state->setLoadingPaths(loading);
    enqueue(listOperation, path, {});
}

std::optional<QString> RemoteShellChannel::requestDownload(const QString& remotePath, const QString& localPath,
                                                           RemoteTransfer::Purpose purpose)
{
    // No id is given without an active integration, and no transfer row is made then.
    if (m_phase != Phase::active || m_integrations.empty())
        return std::nullopt;
    const QString id = enqueue(downloadOperation, remotePath, {});
    // The last entry is the operation that enqueue() has just appended.
    m_queue.last().localPath = localPath;
    m_state->removeSettledDownloads(localPath);
    appendTransferRow(id, RemoteTransfer::Direction::download, std::nullopt, localPath, remotePath, purpose);
    return id;
}

std::optional<QString> RemoteShellChannel::requestUpload(const QByteArray& data, const QString& localPath,
                                                         const QString& remotePath, RemoteTransfer::Purpose purpose)
{
    if (m_phase != Phase::active || m_integrations.empty())
        return std::nullopt;
    const QString id = enqueue(uploadOperation, remotePath, data);
    appendTransferRow(id, RemoteTransfer::Direction::upload, data.size(), localPath, remotePath, purpose);
    return id;
}

std::optional<QString> RemoteShellChannel::requestEncodedUpload(const QByteArray& payload, qint64 byteCount,
                                                                const QString& localPath, const QString& remotePath,
                                                                RemoteTransfer::Purpose purpose)
{
    if (m_phase != Phase::active || m_integrations.empty())
        return std::nullopt;
    const QString id = enqueue(uploadOperation, remotePath, {});
    m_queue.last().payload = payload;
    // enqueue() set this from the empty data, so the real file size has to be put in here.
    // Progress is measured against it.
    m_queue.last().byteCount = byteCount;
    appendTransferRow(id, RemoteTransfer::Direction::upload, byteCount, localPath, remotePath, purpose);
    return id;
}

void RemoteShellChannel::appendTransferRow(const QString& id, RemoteTransfer::Direction direction,
                                           std::optional<qint64> byteCount, const QString& localPath,
                                           const QString& remotePath, RemoteTransfer::Purpose purpose)
{
    RemoteTransfer transfer;
    transfer.id = id;
    transfer.direction = direction;
    transfer.purpose = purpose;
    transfer.remotePath = remotePath;
    transfer.localPath = localPath;
    // Unknown for a download until the remote side announces a size in openDownload().
    transfer.totalBytes = byteCount;
    transfer.status = RemoteTransfer::Status::waiting();
    QList<RemoteTransfer> transfers = m_state->transfers();
    transfers.append(transfer);
    m_state->setTransfers(transfers);
}

void RemoteShellChannel::updateWaitingFlag()
{
    // True while something is queued and nothing runs, which is when the user's prompt is what
    // holds up the work.
    m_state->setWaitingForPrompt(!m_queue.isEmpty() && !m_running);
}

// A request belongs to the shell it was made in, since the same path may name another file in the
// next one. Whatever was queued for a shell other than the innermost is failed here instead of
// being run.
void RemoteShellChannel::dropStaleOperations()
{
    if (m_integrations.empty())
        return;
    const QString topKey = m_integrations.back().key;
    QList<Operation> kept;
    QList<Operation> dropped;
    for (const Operation& operation : std::as_const(m_queue))
        (operation.integrationKey == topKey ? kept : dropped).append(operation);
    if (dropped.isEmpty())
        return;
    // The queue is replaced before the rows are failed, so code that reacts to the state change
    // sees the new queue.
    m_queue = kept;
    for (const Operation& operation : std::as_const(dropped)) {
        if (operation.type == listOperation) {
            QSet<QString> loading = m_state->loadingPaths();
            loading.remove(operation.path);
            m_state->setLoadingPaths(loading);
        } else {
            failTransfer(operation.id, QStringLiteral("The remote shell changed"));
        }
    }
    updateWaitingFlag();
}

// The same test as isIdle() without the wait for silence. It schedules nothing, so it can be asked
// at any time.
bool RemoteShellChannel::isAtIdlePrompt() const
{
    RemoteShellTerminal* const t = terminal();
    if (!t || m_phase != Phase::active || m_integrations.empty() || m_running || m_pendingNested)
        return false;
    const Integration& innermost = m_integrations.back();
    return innermost.hasPrompt && innermost.promptLineWasEmpty
        && t->inputLedger().sequence == innermost.promptInputSequence && !t->isAlternateScreenActive();
}

bool RemoteShellChannel::isIdle(const Integration& integration, RemoteShellTerminal* t)
{
    if (!integration.hasPrompt || m_pendingNested)
        return false;
    const TerminalInputLedger& ledger = t->inputLedger();
    // Any input since the prompt, or text that was already on the line, rules the prompt out: a
    // typed operation line would mix with the user's own.
    if (ledger.sequence != integration.promptInputSequence || !integration.promptLineWasEmpty)
        return false;
    if (t->isAlternateScreenActive())
        return false;
    const qint64 silence = silenceSince(t->lastOutputAt(), m_clock.now());
    const qint64 quiet = milliseconds(m_configuration.promptQuietInterval);
    if (silence < quiet) {
        // Not a pure test: when silence is all that is missing, it also arranges the next
        // evaluation.
        scheduleEvaluation(double(quiet - silence) / 1000 + 0.01);
        return false;
    }
    return true;
}

// Types one operation into the shell. evaluate() has checked that the terminal exists and the
// prompt is idle.
void RemoteShellChannel::start(const Operation& operation, const Integration& integration)
{
    RemoteShellTerminal* const t = terminal();
    // Set before the line is sent, so the replies find the operation they belong to.
    m_running = std::make_unique<Running>();
    m_running->operation = operation;
    m_running->integrationKey = integration.key;
    m_running->lastProgressAt = m_clock.monotonicMilliseconds();
    t->beginHiddenOperation();
    QByteArray line;
    switch (operation.type) {
    case listOperation:
        line = RemoteShellScript::listingLine(operation.id, operation.path);
        break;
    case downloadOperation:
        line = RemoteShellScript::downloadLine(operation.id, operation.path);
        // A download counts as running from here. An upload stays waiting until
        // handleReceiveReady() starts its data.
        updateTransfer(operation.id, [](RemoteTransfer& transfer) { transfer.status = RemoteTransfer::Status::running(); });
        break;
    default:
        line = RemoteShellScript::receiveLine(operation.id, operation.path, operation.byteCount);
        break;
    }
    t->sendToShell(QString::fromUtf8(line));
    const QString id = operation.id;
    // The watchdog looks once a second and arms itself again. It carries the id rather than a
    // pointer, as the operation may be gone by then.
    armDeadline(1, [this, id] { watchdog(id); });
}

void RemoteShellChannel::watchdog(const QString& id)
{
    if (!m_running || m_running->operation.id != id)
        return;
    // For a listing the limit covers the whole run, because its data doesn't move lastProgressAt.
    // For transfers it is the longest pause: with a limit of 30 s and the last progress at 10 s,
    // the first check at or after 40 s ends the transfer.
    const double limit = m_running->operation.type == listOperation ? m_configuration.operationTimeout
                                                                     : m_configuration.transferStallTimeout;
    if (m_clock.monotonicMilliseconds() - m_running->lastProgressAt >= milliseconds(limit))
        timeOut();
    else
        armDeadline(1, [this, id] { watchdog(id); });
}

// Gives up the running operation without its closing prompt. Besides the watchdog, handlePrompt()
// uses it when the shell that ran the operation has gone.
void RemoteShellChannel::timeOut()
{
    if (!m_running)
        return;
    RemoteShellTerminal* const t = terminal();
    qCCritical(lcRemoteShellChannel, "Remote operation timed out: %s",
               Log::privateUtf8(t ? t->concealedOutputText().trimmed() : QString()).constData());
    if (m_running->stream) {
        if (m_running->stream->onStop)
            m_running->stream->onStop(true);
    } else if (m_running->operation.type == uploadOperation && !m_running->result && t) {
        // A receiver still waiting for data lines sees an end line.
        t->sendToShell(QStringLiteral("\n.\n"));
    }
    // Has to come before m_running is moved away, since closeDownload() works on it and deletes
    // the partial file.
    closeDownload(true);
    // From here on no operation is running as far as other methods can tell, while `running` keeps
    // the details for the rest of this method.
    const std::unique_ptr<Running> running = std::move(m_running);
    cancelDeadline();
    if (t) {
        t->revealConcealedOutput();
        t->releaseHeldInput();
    }
    if (running->operation.type == listOperation) {
        QSet<QString> loading = m_state->loadingPaths();
        loading.remove(running->operation.path);
        m_state->setLoadingPaths(loading);
        RemoteSessionState::ListingFailures failures = m_state->listingFailures();
        failures.insert(running->operation.path, RemoteShellStatus::Kind::Failed);
        m_state->setListingFailures(failures);
    } else {
        failTransfer(running->operation.id, QStringLiteral("The remote shell stopped responding"));
    }
    const int level = levelIndex(running->integrationKey);
    // A level that handlePrompt() has already removed isn't found, so its failure isn't counted
    // against another shell.
    if (level >= 0) {
        Integration& integration = m_integrations[static_cast<size_t>(level)];
        ++integration.consecutiveFailures;
        // The old prompt no longer counts. Nothing more is started on this level until the shell
        // prints a new one.
        integration.hasPrompt = false;
        // The second failure in a row stops the channel. An operation that reaches its prompt sets
        // the count back to 0 in complete(), so two timeouts with a completed operation between
        // them don't.
        if (integration.consecutiveFailures >= 2) {
            m_manualInstallRequested = false;
            m_phase = Phase::stopped;
            m_state->setIntegration(RemoteIntegrationStatus::unavailable(
                QStringLiteral("The remote shell stopped answering Quillora."), true));
            m_integrations.clear();
            m_state->clearFileSystem();
        }
    }
    updateWaitingFlag();
    scheduleEvaluation(m_configuration.promptQuietInterval);
}

void RemoteShellChannel::cancelTransfer(const QString& id)
{
    // A waiting transfer was never sent, so removing it from the queue is enough.
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).id == id) {
            m_queue.removeAt(i);
            updateTransfer(id, [](RemoteTransfer& transfer) { transfer.status = RemoteTransfer::Status::cancelled(); });
            updateWaitingFlag();
            return;
        }
    }
    if (!m_running || m_running->operation.id != id)
        return;
    RemoteShellTerminal* const t = terminal();
    switch (m_running->operation.type) {
    case downloadOperation:
        // Ctrl-C interrupts the sender on the remote side. The operation stays in m_running until
        // the prompt that follows.
        if (t)
            t->sendToShell(QStringLiteral("\x03"));
        break;
    case uploadOperation:
        if (m_running->stream) {
            if (m_running->stream->onStop)
                m_running->stream->onStop(true);
            // With the stream gone, neither complete() nor timeOut() stops it a second time.
            m_running->stream.reset();
        } else {
            // The receive line has been sent but the receiver hasn't answered yet. The id is
            // remembered, and handleReceiveReady() then closes the receiver without sending data.
            m_cancelledBeforeStreaming.insert(id);
        }
        break;
    default:
        break;
    }
    // For a download this also keeps handleDownloadEnd() from setting Ok, as it leaves an existing
    // result alone.
    m_running->result = RemoteShellStatus::Kind::Cancelled;
    updateTransfer(id, [](RemoteTransfer& transfer) { transfer.status = RemoteTransfer::Status::cancelled(); });
}

// --- Replies ---

void RemoteShellChannel::handleListingBegin(const RemoteShellMessage::ListingBegin& message)
{
    if (message.operation == autoOperation) {
        // A new unrequested listing replaces one whose end didn't arrive.
        m_autoListing = AutoListing{message.path, message.status, {}, 0};
        return;
    }
    if (m_running && m_running->operation.id == message.operation) {
        m_running->listingPath = message.path;
        m_running->listingStatus = message.status;
    }
}

void RemoteShellChannel::handleListingData(const RemoteShellMessage::ListingData& message)
{
    if (message.operation == autoOperation) {
        if (!m_autoListing)
            return;
        // The size keeps growing after the pieces are dropped, so handleListingEnd() can still
        // tell that the cap was passed.
        m_autoListing->size += message.chunk.size();
        if (m_autoListing->size > maximumListingText)
            m_autoListing->chunks.clear();
        else
            m_autoListing->chunks.append(message.chunk);
        return;
    }
    if (!m_running || m_running->operation.id != message.operation || m_running->listingOverflowed)
        return;
    m_running->chunkSize += message.chunk.size();
    if (m_running->chunkSize > maximumListingText) {
        // A listing past the cap is not kept: the pieces go and the folder fails as corrupt.
        m_running->listingOverflowed = true;
        m_running->chunks.clear();
        return;
    }
    m_running->chunks.append(message.chunk);
}

void RemoteShellChannel::handleListingEnd(const RemoteShellMessage::ListingEnd& message, int level)
{
    if (message.operation == autoOperation) {
        if (!m_autoListing)
            return;
        // Taken out of the member first, so that late data can't be added to a listing that is
        // finished.
        const AutoListing listing = *m_autoListing;
        m_autoListing.reset();
        // An outer shell's listing isn't applied, because the state shows the files of the
        // innermost one.
        if (level == levelCount() - 1)
            applyListing(listing.path, listing.status, listing.chunks, listing.size > maximumListingText);
        return;
    }
    // An end without a beginning is ignored, and complete() then records the folder as failed.
    if (!m_running || m_running->operation.id != message.operation || !m_running->listingPath)
        return;
    applyListing(*m_running->listingPath, m_running->listingStatus, m_running->chunks, m_running->listingOverflowed);
    // The text has been decoded and may be large; the operation itself lasts until the prompt.
    m_running->chunks.clear();
}

void RemoteShellChannel::applyListing(const QString& path, const RemoteShellStatus& status, const QStringList& chunks,
                                      bool overflowed)
{
    QSet<QString> loading = m_state->loadingPaths();
    loading.remove(path);
    m_state->setLoadingPaths(loading);
    RemoteSessionState::ListingFailures failures = m_state->listingFailures();
    RemoteSessionState::Listings listings = m_state->listings();
    // A status other than Ok, reported by the shell, removes the old listing. A reply that can't
    // be decoded, further down, records the failure but keeps the old one.
    if (status != RemoteShellStatus::Kind::Ok) {
        failures.insert(path, status);
        listings.remove(path);
        m_state->setListingFailures(failures);
        m_state->setListings(listings);
        return;
    }
    // An overflowed listing gets a made-up decoding error and so takes the same way as damaged
    // text.
    const auto decoded = overflowed
        ? QByteArray::FromBase64Result{{}, QByteArray::Base64DecodingStatus::IllegalInputLength}
        : QByteArray::fromBase64Encoding(chunks.join(QString()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        failures.insert(path, RemoteShellStatus::Kind::Corrupt);
        m_state->setListingFailures(failures);
        return;
    }
    // A good listing clears the failure recorded for the same path earlier.
    failures.remove(path);
    listings.insert(path, RemoteListingDecoder::decode(*decoded, path));
    m_state->setListingFailures(failures);
    m_state->setListings(listings);
}

void RemoteShellChannel::handleDownloadBegin(const RemoteShellMessage::DownloadBegin& message)
{
    if (!m_running || m_running->operation.id != message.operation)
        return;
    m_running->downloadStatus = message.status;
    m_running->announcedBytes = message.byteCount;
    // With another status no file is made. downloadStatus keeps the reason, which complete() shows
    // as the failure text.
    if (message.status == RemoteShellStatus::Kind::Ok)
        openDownload(message.byteCount);
}

void RemoteShellChannel::openDownload(std::optional<qint64> byteCount)
{
    // The download is written beside the file it becomes, under a name of its own, so that it
    // is only renamed when complete and nothing is left under the real name when it is cut
    // short. A folder that takes no file leaves it to the private folder for transfers.
    const auto create = [](const QString& path) {
        // O_EXCL refuses a name that already exists and O_NOFOLLOW a symbolic link at the end of
        // the path, so the file is a new one. The mode leaves it to the user alone, and O_CLOEXEC
        // keeps the descriptor out of programs started later.
        return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    };
    const QString target = m_running->operation.localPath;
    QString file;
    int fd = -1;
    // Without a local path, or when its folder can't be made, the descriptor stays -1 and the
    // private folder below is tried.
    if (!target.isEmpty() && QDir().mkpath(QFileInfo(target).absolutePath())) {
        file = PartialDownloads::pathBeside(target);
        fd = create(file);
    }
    if (fd < 0 && preparePrivateFolder(m_temporaryDirectory)) {
        file = PartialDownloads::pathIn(m_temporaryDirectory, target);
        fd = create(file);
    }
    auto handle = std::make_unique<QFile>();
    // AutoCloseHandle hands the descriptor to the QFile. If that open fails, the descriptor is
    // still ours and is closed below.
    if (fd < 0 || !handle->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        // With no file open, handleDownloadData() ignores the pieces that follow, and the end
        // message can't turn the result into Ok.
        m_running->downloadStatus = RemoteShellStatus::Kind::Failed;
        return;
    }
    m_running->download = std::move(handle);
    m_running->downloadPath = file;
    m_running->lastProgressAt = m_clock.monotonicMilliseconds();
    updateTransfer(m_running->operation.id, [byteCount](RemoteTransfer& transfer) {
        transfer.totalBytes = byteCount;
        transfer.status = RemoteTransfer::Status::running();
    });
}

void RemoteShellChannel::handleDownloadData(const RemoteShellMessage::DownloadData& message)
{
    if (!m_running || m_running->operation.id != message.operation || !m_running->download)
        return;
    // Each piece is decoded on its own, so it has to be complete base64 text. One bad character
    // marks the whole download as corrupt.
    const auto decoded = QByteArray::fromBase64Encoding(message.chunk.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        m_running->downloadStatus = RemoteShellStatus::Kind::Corrupt;
        return;
    }
    // With 100 bytes announced and 90 received, a piece of 20 would make 110 and is refused before
    // it is written. Too few bytes are noticed later, in complete().
    if (m_running->announcedBytes && m_running->receivedBytes + (*decoded).size() > *m_running->announcedBytes) {
        // More than the announced size: the copy is not what the remote file was. Stop
        // receiving, drop what came and interrupt the sender.
        m_running->downloadStatus = RemoteShellStatus::Kind::Corrupt;
        closeDownload(true);
        if (RemoteShellTerminal* const t = terminal())
            t->sendToShell(QStringLiteral("\x03"));
        return;
    }
    // A short write, as on a full disk, fails the download; the pieces that follow don't change
    // the status back to Ok.
    if (m_running->download->write(*decoded) != (*decoded).size())
        m_running->downloadStatus = RemoteShellStatus::Kind::Failed;
    const qint64 now = m_clock.monotonicMilliseconds();
    m_running->lastProgressAt = now;
    m_running->receivedBytes += (*decoded).size();
    // Progress is published at most every 100 ms, since each update copies and sets the whole
    // transfer list. handleDownloadEnd() publishes the final count.
    if (now - m_running->progressPublishedAt >= 100) {
        m_running->progressPublishedAt = now;
        const qint64 received = m_running->receivedBytes;
        updateTransfer(m_running->operation.id, [received](RemoteTransfer& transfer) { transfer.transferredBytes = received; });
    }
}

void RemoteShellChannel::handleDownloadEnd(const RemoteShellMessage::DownloadEnd& message)
{
    if (!m_running || m_running->operation.id != message.operation)
        return;
    if (m_running->download) {
        // Closing writes out what QFile still buffers, before complete() hands the file on.
        m_running->download->close();
        m_running->download.reset();
    }
    // Ok needs a clean run up to here and no earlier result, such as a cancellation. The operation
    // itself still waits for the prompt.
    if (m_running->downloadStatus == RemoteShellStatus::Kind::Ok && !m_running->result)
        m_running->result = RemoteShellStatus::Kind::Ok;
    const qint64 received = m_running->receivedBytes;
    updateTransfer(m_running->operation.id, [received](RemoteTransfer& transfer) { transfer.transferredBytes = received; });
}

void RemoteShellChannel::handleReceiveReady(const RemoteShellMessage::ReceiveReady& message)
{
    if (!m_running || m_running->operation.id != message.operation)
        return;
    RemoteShellTerminal* const t = terminal();
    // Any answer but Ready is already the outcome of the upload, so it is kept for complete() and
    // no data is sent.
    if (message.status != RemoteShellStatus::Kind::Ready || m_running->operation.type != uploadOperation || !t) {
        m_running->result = message.status;
        return;
    }
    const QString id = m_running->operation.id;
    // The user cancelled before the receiver was ready. The end line alone lets it finish without
    // data, and remove() also clears the mark.
    if (m_cancelledBeforeStreaming.remove(id)) {
        t->sendToShell(QStringLiteral(".\n"));
        m_running->result = RemoteShellStatus::Kind::Cancelled;
        return;
    }
    updateTransfer(id, [](RemoteTransfer& transfer) { transfer.status = RemoteTransfer::Status::running(); });
    const qint64 fileSize = m_running->operation.byteCount;
    QByteArray payload = m_running->operation.payload;
    if (payload.isEmpty())
        payload = RemoteShellScript::dataBlock(m_running->operation.data, QByteArrayLiteral(".\n"));
    // Only the payload stays while it streams.
    m_running->operation.data = QByteArray();
    m_running->operation.payload = QByteArray();
    // At least 1, because uploadProgress() divides by it.
    const qint64 total = std::max<qint64>(1, payload.size());
    // The terminal holds the progress callback while it streams, so the callback must not rely on
    // the channel still being there.
    QPointer<RemoteShellChannel> self(this);
    m_running->stream = t->streamRemoteOperationData(
        payload, QByteArrayLiteral("\n.\n"), m_client,
        [self, id, total, fileSize](qint64 written) {
            if (self)
                self->uploadProgress(id, written, total, fileSize);
        },
        [](bool) {});
    m_running->lastProgressAt = m_clock.monotonicMilliseconds();
}

void RemoteShellChannel::uploadProgress(const QString& id, qint64 written, qint64 total, qint64 fileSize)
{
    // `written` and `total` count encoded text, so they are scaled to the file's size: 2000 of
    // 4000 encoded bytes of a 3000 byte file show as 1500. The minimum keeps rounding from going
    // past the end.
    const qint64 transferred = std::min(fileSize, static_cast<qint64>(double(fileSize) * double(written) / double(total)));
    updateTransfer(id, [transferred](RemoteTransfer& transfer) { transfer.transferredBytes = transferred; });
    // The row is updated in any case, but the stall limit moves only for the operation that is
    // still running.
    if (m_running && m_running->operation.id == id)
        m_running->lastProgressAt = m_clock.monotonicMilliseconds();
}

void RemoteShellChannel::closeDownload(bool deleting)
{
    // Does nothing without a running operation, so callers have to use it before they move or
    // reset m_running.
    if (!m_running)
        return;
    if (m_running->download) {
        m_running->download->close();
        m_running->download.reset();
    }
    if (deleting && m_running->downloadPath) {
        QFile::remove(*m_running->downloadPath);
        m_running->downloadPath.reset();
    }
}

// Settles the operation whose closing prompt has arrived, from what the replies left in Running.
// It is reached even when some replies are missing, so each kind has a rule for that.
void RemoteShellChannel::complete()
{
    cancelDeadline();
    // Moved out first, so the finish callbacks and requestListing() below find the channel free to
    // queue new work.
    const std::unique_ptr<Running> running = std::move(m_running);
    const int level = levelIndex(running->integrationKey);
    // Reaching the prompt shows that the shell answers, even if the operation itself failed, so
    // the count of timeouts starts again.
    if (level >= 0)
        m_integrations[static_cast<size_t>(level)].consecutiveFailures = 0;
    const QString& id = running->operation.id;
    const QString& path = running->operation.path;

    if (running->operation.type == downloadOperation) {
        // Still open if the end message didn't come.
        if (running->download)
            running->download->close();
        // Without an announced size there is nothing to compare, and the count is accepted as it
        // is.
        const bool sizeMatches = !running->announcedBytes || running->receivedBytes == *running->announcedBytes;
        const bool ok = running->result == RemoteShellStatus::Kind::Ok;
        if (ok && sizeMatches && running->downloadPath && QFile::exists(*running->downloadPath)) {
            updateTransfer(id, [](RemoteTransfer& transfer) { transfer.status = RemoteTransfer::Status::finished(); });
            // The callback gets the path of the partial file. Nothing is renamed to the final
            // local path here.
            if (onDownloadFinished)
                onDownloadFinished(id, *running->downloadPath);
            return;
        }
        if (running->downloadPath)
            QFile::remove(*running->downloadPath);
        QString text;
        if (running->result == RemoteShellStatus::Kind::Cancelled
            || running->downloadStatus == RemoteShellStatus::Kind::Cancelled) {
            updateTransfer(id, [](RemoteTransfer& transfer) { transfer.status = RemoteTransfer::Status::cancelled(); });
            text = QStringLiteral("Cancelled");
        } else {
            // A copy whose size differs from the announced one is incomplete, never "Done".
            const RemoteShellStatus status = ok && !sizeMatches
                ? RemoteShellStatus(RemoteShellStatus::Kind::Corrupt)
                : running->downloadStatus.value_or(RemoteShellStatus::Kind::Failed);
            // The status can still be Ok here, when the end message didn't come or the file has
            // disappeared. "Ok" would be no reason for a failure, so it is described as corrupt.
            text = status == RemoteShellStatus::Kind::Ok ? RemoteShellStatus(RemoteShellStatus::Kind::Corrupt).failureDescription()
                                                         : status.failureDescription();
            failTransfer(id, text);
        }
        qCDebug(lcRemoteShellChannel, "Download of %s ended: %s", Log::privateUtf8(path).constData(), qUtf8Printable(text));
        return;
    }

    if (running->operation.type == uploadOperation) {
        if (running->stream && running->stream->onStop)
            running->stream->onStop(false);
        // Without a result message from the receiver the upload counts as failed.
        RemoteShellStatus final = running->result.value_or(RemoteShellStatus::Kind::Failed);
        if (final == RemoteShellStatus::Kind::Cancelled) {
            updateTransfer(id, [](RemoteTransfer& transfer) { transfer.status = RemoteTransfer::Status::cancelled(); });
        } else if (final == RemoteShellStatus::Kind::Ok) {
            updateTransfer(id, [](RemoteTransfer& transfer) {
                transfer.status = RemoteTransfer::Status::finished();
                // Scaled progress may stop a little short, so a finished row is set to its full
                // size.
                if (transfer.totalBytes)
                    transfer.transferredBytes = *transfer.totalBytes;
            });
            // The folder is listed again if a listing of it is already known. The working
            // directory is left out, so no request for it is made here.
            const QString folder = RemoteFileEntry::parent(path);
            if (m_state->listings().contains(folder) && m_state->workingDirectory() != folder)
                requestListing(folder);
        } else {
            failTransfer(id, final.failureDescription());
        }
        if (onUploadFinished)
            onUploadFinished(path, final);
        return;
    }

    // applyListing() has normally removed the path by now. One that is still loading got no
    // complete reply, and without even a beginning it is recorded as failed.
    if (m_state->loadingPaths().contains(path)) {
        QSet<QString> loading = m_state->loadingPaths();
        loading.remove(path);
        m_state->setLoadingPaths(loading);
        if (!running->listingPath) {
            RemoteSessionState::ListingFailures failures = m_state->listingFailures();
            failures.insert(path, RemoteShellStatus::Kind::Failed);
            m_state->setListingFailures(failures);
        }
    }
}

void RemoteShellChannel::failTransfer(const QString& id, const QString& reason)
{
    updateTransfer(id, [reason](RemoteTransfer& transfer) {
        // A row that is already finished, cancelled or failed keeps its status, for example when
        // the connection closes after a cancellation.
        if (!transfer.isSettled())
            transfer.status = RemoteTransfer::Status::failed(reason);
    });
}

void RemoteShellChannel::updateTransfer(const QString& id, const std::function<void(RemoteTransfer&)>& change)
{
    // The change is made on a copy of the list and published with setTransfers(). An id without a
    // row changes nothing.
    QList<RemoteTransfer> transfers = m_state->transfers();
    for (RemoteTransfer& transfer : transfers) {
        if (transfer.id == id) {
            change(transfer);
            m_state->setTransfers(transfers);
            return;
        }
    }
}

// --- Shutdown ---

void RemoteShellChannel::shutdown()
{
    // Both timers stop first, so no evaluation or deadline runs on the state that is taken apart
    // below.
    m_evaluation->stop();
    m_evaluationFireAt.reset();
    cancelDeadline();
    RemoteShellTerminal* const t = terminal();
    // Noted before the stream is stopped, as the way the output is revealed depends on it.
    const bool streaming = m_running && m_running->stream;
    if (streaming && m_running->stream->onStop)
        m_running->stream->onStop(false);
    if ((m_running || m_install) && t) {
        // What the client said as it went is shown; data lines that the local terminal echoed
        // after it gave the terminal back are not.
        if (streaming)
            t->revealConcealedOutputWithoutDataLines();
        else
            t->revealConcealedOutput();
        t->releaseHeldInput();
    }
    // Comes before m_running is reset, or the partial file would stay behind.
    closeDownload(true);
    for (const Operation& operation : std::as_const(m_queue)) {
        // Listings have no transfer row, so there is nothing to fail for them.
        if (operation.type != listOperation)
            failTransfer(operation.id, QStringLiteral("Disconnected"));
    }
    if (m_running && m_running->operation.type != listOperation)
        failTransfer(m_running->operation.id, QStringLiteral("Disconnected"));
    m_queue.clear();
    m_running.reset();
    m_install.reset();
    m_integrations.clear();
    m_pendingNested.reset();
    if (t)
        t->remoteSignalHandler = nullptr;
    // From here on terminal() gives null, so later calls on this object leave the terminal alone.
    m_terminalObject.clear();
}
