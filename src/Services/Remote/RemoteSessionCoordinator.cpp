/*
 * Follows one terminal session from a local command into a remote connection and back. Notes of
 * commands and output set off probes for an ssh or mosh client; a client that is found fills the
 * shared state and, for an interactive ssh shell, gets a channel for listings and transfers. The
 * local prompt, or a tick that finds the client gone, leads to end, which works out the reason
 * before teardown clears the connection. Edit baselines outlive the connection under its key, so
 * changed copies are still recognised after reconnecting.
 */
#include "Services/Remote/RemoteSessionCoordinator.h"

#include "Models/RemoteSessionState.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Services/Remote/PartialDownloads.h"
#include "Services/Remote/RemoteDisconnectClassifier.h"
#include "Services/Remote/RemoteShellTerminal.h"
#include "Services/Remote/RemoteShellScript.h"
#include "Services/Remote/SSHCommandLine.h"
#include "Services/Remote/SSHPreferences.h"
#include "Services/Remote/TextEditorChoice.h"
#include "Services/Remote/ShellWords.h"
#include "Services/TerminalSessionControlling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRemoteSession, "Quillora.RemoteSession")

namespace {

// Counted from the start of the command, not from one another: the timers start together, and
// connecting or a local prompt stops those still waiting.
constexpr std::array<int, 4> probeDelaysMs{250, 800, 2000, 5000};
// Output can come in a flood, so a probe set off by output keeps this distance from the last probe
// of either sort.
constexpr qint64 outputProbeIntervalMs = 500;
constexpr qint64 unresponsiveAfterMs = 8000;
constexpr qint64 editCheckIntervalMs = 2000;
// How long a client found gone waits for the local prompt, which brings its exit status.
constexpr qint64 exitStatusGraceMs = 5000;
constexpr int tailLines = 20;
const QString noEditorText = QStringLiteral("No text editor could open the copy. Set $VISUAL or $EDITOR.");

QString joinedRemotePath(const QString& directory, const QString& name)
{
    if (directory.isEmpty() || directory == QLatin1String("/"))
        return QLatin1Char('/') + name;
    if (directory.endsWith(QLatin1Char('/')))
        return directory + name;
    return directory + QLatin1Char('/') + name;
}

// Copies `from` into a new file at `to` (refused when something exists there); the error text
// when it could not.
std::optional<QString> copyExclusively(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    // O_EXCL makes the check and the creation one step, so a file that appears at the last moment
    // is not overwritten, and a symbolic link under that name is refused as well. Mode 0600 gives
    // nobody but the owner access to the copy.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QFile target;
    // From a successful open onwards the QFile closes the descriptor; after a failed one it has to
    // be closed by hand.
    if (!target.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return target.errorString();
    }
    while (!source.atEnd()) {
        // The file is copied in pieces of 1 MiB, so its size doesn't decide the memory used. An
        // empty piece before the end counts as a read error, and the partial target is removed.
        const QByteArray piece = source.read(1 << 20);
        if (piece.isEmpty() || target.write(piece) != piece.size()) {
            target.close();
            QFile::remove(to);
            return target.errorString();
        }
    }
    if (!target.flush()) {
        QFile::remove(to);
        return target.errorString();
    }
    return std::nullopt;
}

// Moves the finished download `file` to `destination`, or, when a file appeared under that
// name meanwhile, to the next free name made from `name` beside it (`destination` then names
// it): a download never overwrites. The error text when it could not.
std::optional<QString> placeUnderFreeName(const QString& file, QString& destination, const QString& name)
{
    const QString folder = QFileInfo(destination).absolutePath();
    // Each round tries to claim a name and only then looks for another, because a name that
    // uniquePath found free can be taken before the rename. The limit keeps the loop from running
    // for ever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // RENAME_NOREPLACE lets the kernel refuse an existing target with EEXIST, which leaves no
        // gap between a check and the move.
        if (::renameat2(AT_FDCWD, QFile::encodeName(file).constData(), AT_FDCWD,
                        QFile::encodeName(destination).constData(), RENAME_NOREPLACE)
            == 0)
            return std::nullopt;
        if (errno == EXDEV) {
            // The download waited in the private folder on another file system.
            const std::optional<QString> error = copyExclusively(file, destination);
            if (!error) {
                QFile::remove(file);
                return std::nullopt;
            }
            // Something under the name, a dangling link included, is read as a lost race and leads
            // to another round. With nothing there, the copy failed for another reason, such as a
            // full disk, and a new name would not help.
            if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink())
                return error;
        } else if (errno != EEXIST) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        destination = RemoteSessionCoordinator::uniquePath(folder, name);
    }
    return QStringLiteral("No free name");
}

// Moves the finished download `file` over `destination` (an edit copy, which is the program's
// own). The error text when it could not.
std::optional<QString> replaceWith(const QString& file, const QString& destination)
{
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(destination).constData()) == 0)
        return std::nullopt;
    if (errno != EXDEV)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A rename can't cross file systems, so the bytes are first copied beside the destination and
    // put in place by a second rename. The previous edit copy stays whole until that moment.
    const QString beside = PartialDownloads::pathBeside(destination);
    if (const std::optional<QString> error = copyExclusively(file, beside))
        return error;
    if (std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(destination).constData()) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(beside);
        return error;
    }
    QFile::remove(file);
    return std::nullopt;
}

} // namespace

// --- Environment ---

RemoteSessionCoordinator::Environment RemoteSessionCoordinator::Environment::live(SSHPreferences& preferences)
{
    Environment environment;
    environment.preferences = &preferences;
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::home().filePath(QStringLiteral("Downloads"));
    environment.downloadsDirectory = downloads;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quillora");
    environment.editsDirectory = cache + QStringLiteral("/Remote Edits");
    environment.transfersDirectory = cache + QStringLiteral("/Transfers");
    // Downloads that an earlier run did not finish (it was killed, the machine stopped) go.
    PartialDownloads::removeLeftovers(environment.downloadsDirectory, false);
    PartialDownloads::removeLeftovers(environment.editsDirectory, true);
    PartialDownloads::removeLeftovers(environment.transfersDirectory, false, true);
    return environment;
}

// True means that the editor was started or a session was asked for, not that the file is already
// on the screen.
bool RemoteSessionCoordinator::Environment::openInTextEditor(
    const QString& path, const TextEditorChoice::Sources& sources,
    const std::function<void(const QString& commandLine, const QString& name)>& runInNewSession)
{
    const std::optional<TextEditorChoice> editor = TextEditorChoice::choose(path, sources);
    if (!editor) {
        qCWarning(lcRemoteSession, "No text editor to open %s", Log::privateUtf8(path).constData());
        return false;
    }
    if (editor->kind == TextEditorChoice::Kind::terminal) {
        // A program that needs a terminal gets a session of its own: started without one it
        // would end at once.
        if (!runInNewSession)
            return false;
        runInNewSession(editor->commandLine(), QFileInfo(path).fileName());
        return true;
    }
    QStringList arguments = editor->command;
    // takeFirst needs a command with at least one word. The rest go to the program as separate
    // arguments without a shell, so spaces in the path need no quoting here.
    const QString program = arguments.takeFirst();
    if (QProcess::startDetached(program, arguments))
        return true;
    qCWarning(lcRemoteSession, "The text editor did not start for %s", Log::privateUtf8(path).constData());
    return false;
}

// An openFile function in the environment replaces the whole choice of an editor, and its answer
// is passed on as it is.
bool RemoteSessionCoordinator::openEditCopy(const QString& path)
{
    if (m_environment.openFile)
        return m_environment.openFile(path);
    return Environment::openInTextEditor(path, TextEditorChoice::Sources::live(), m_environment.runInNewSession);
}

// --- Life ---

RemoteSessionCoordinator::RemoteSessionCoordinator(TerminalSessionControlling* controller, RemoteSessionState* state,
                                                   const Environment& environment, QObject* parent)
    : QObject(parent)
    , m_controllerObject(dynamic_cast<QObject*>(controller))
    , m_controllerIsObject(m_controllerObject != nullptr)
    , m_controller(controller)
    , m_state(state)
    , m_environment(environment)
{
    // There is one timer for each delay, in the same order, so noteLocalCommandStarted can use one
    // index for both. The timers are kept and started again for each command.
    for (size_t i = 0; i < probeDelaysMs.size(); ++i) {
        std::unique_ptr<ClockTimer> timer = clock().createTimer();
        timer->setSingleShot(true);
        timer->setCallback([this] { probe(); });
        m_probes.push_back(std::move(timer));
    }
}

RemoteSessionCoordinator::~RemoteSessionCoordinator() = default;

Clock& RemoteSessionCoordinator::clock() const
{
    return m_environment.clock ? *m_environment.clock : Clock::system();
}

SSHPreferences& RemoteSessionCoordinator::preferences() const
{
    return m_environment.preferences ? *m_environment.preferences : SSHPreferences::shared();
}

// Null when the controller lacks this interface. Such a session is still followed, but it gets no
// channel and no cursor anchors.
RemoteShellTerminal* RemoteSessionCoordinator::remoteTerminal() const
{
    TerminalSessionControlling* const c = controller();
    return c ? dynamic_cast<RemoteShellTerminal*>(c) : nullptr;
}

// An empty m_controllerObject could mean a destroyed controller or one that never was a QObject;
// the flag taken at construction tells the two apart. Callers have to expect null.
TerminalSessionControlling* RemoteSessionCoordinator::controller() const
{
    // A controller that is not a QObject (a test double) cannot be watched and counts as there.
    return !m_controllerIsObject || m_controllerObject ? m_controller : nullptr;
}

// --- Probes ---

void RemoteSessionCoordinator::noteLocalCommandStarted(const QString& command)
{
    // Remembered even while a client is connected, but then nothing else changes: the start anchor
    // and the probes belong to the search for a new client.
    m_lastLocalCommand = command;
    m_localCommandRunning = true;
    if (m_client)
        return;
    // The command's output starts here; a connection it makes is explained from nothing above.
    m_commandStart = remoteTerminal() ? remoteTerminal()->currentCursorAnchor() : std::nullopt;
    cancelProbes();
    for (size_t i = 0; i < probeDelaysMs.size(); ++i)
        m_probes[i]->start(std::chrono::milliseconds(probeDelaysMs[i]));
}

void RemoteSessionCoordinator::cancelProbes()
{
    for (const std::unique_ptr<ClockTimer>& timer : m_probes)
        timer->stop();
}

void RemoteSessionCoordinator::probe()
{
    // Taken before the early returns, so that a probe with nothing to look at also counts towards
    // the interval that noteOutput keeps.
    m_lastProbeAt = clock().monotonicMilliseconds();
    if (m_client)
        return;
    TerminalSessionControlling* const c = controller();
    if (!c || !c->isShellRunning())
        return;
    const auto detect = m_environment.detectClient
        ? m_environment.detectClient
        : std::function<std::optional<DetectedRemoteClient>(int, pid_t)>(
              [](int fd, pid_t shell) { return RemoteClientDetector::detect(fd, shell); });
    if (const std::optional<DetectedRemoteClient> client = detect(c->terminalFileDescriptor(), c->shellProcessIdentifier()))
        connect(*client);
}

// A local prompt shows that the foreground command is over, so a client still on record ends here
// with its exit status. Having seen one prompt also tells tick that it is worth waiting for the
// next.
void RemoteSessionCoordinator::noteLocalPrompt(std::optional<std::int32_t> exitStatus)
{
    m_hasSeenLocalPrompt = true;
    m_localCommandRunning = false;
    cancelProbes();
    if (m_client)
        end(exitStatus);
}

void RemoteSessionCoordinator::noteOutput()
{
    m_lastOutputAt = clock().now();
    // Output of whatever kind proves that the other side answers, so the warning goes at once.
    if (m_state)
        m_state->setUnresponsive(false);
    if (m_channel) {
        m_channel->noteOutput();
        return;
    }
    if (m_client)
        return;
    // Until the first local prompt has been seen, a client may be running without a command having
    // been noted, so output alone is reason to probe. Afterwards only the output of a running
    // command is.
    if ((m_localCommandRunning || !m_hasSeenLocalPrompt)
        && (!m_lastProbeAt || clock().monotonicMilliseconds() - *m_lastProbeAt >= outputProbeIntervalMs))
        probe();
}

void RemoteSessionCoordinator::noteUserInput()
{
    m_lastUserInputAt = clock().now();
    if (m_channel)
        m_channel->noteInput();
}

// --- Connection ---

void RemoteSessionCoordinator::connect(const DetectedRemoteClient& client)
{
    cancelProbes();
    // The last command stays stored after it has finished, so it describes this connection only
    // while it is still running.
    const std::optional<QString> typed = m_localCommandRunning ? m_lastLocalCommand : std::nullopt;
    // The kind also serves as a fallback: when describe yields nothing and no command was noted,
    // an ssh client is described by "ssh" in both text fields.
    const QString kind = DetectedRemoteClient::kindName(client.kind);
    const RemoteLaunchDescription description
        = RemoteLaunchDescription::describe(typed, client.arguments, client.launcherArguments)
              .value_or(RemoteLaunchDescription{kind, typed.value_or(kind), std::nullopt});
    m_client = client;
    m_clientGoneAt.reset();
    m_launchDescription = description;
    // With a noted command the connection counts from that command's first output, which includes
    // messages printed before the client was found. Otherwise the cursor's present place is the
    // best known start. end uses this anchor to leave out older text.
    m_connectionStart = m_localCommandRunning && m_commandStart ? m_commandStart
        : remoteTerminal()                                      ? remoteTerminal()->currentCursorAnchor()
                                                                : std::nullopt;
    m_disconnectRequested = false;
    m_state->reset();
    m_state->setConnection(description);
    m_lastUserInputAt.reset();

    // Arguments that can't be read or parsed count as interactive, so only a command line known to
    // run something else does without the channel.
    bool interactive = true;
    if (client.arguments) {
        if (const std::optional<SSHCommandLine> commandLine = SSHCommandLine::parse(*client.arguments))
            interactive = commandLine->isInteractiveSession();
    }
    TerminalSessionControlling* const c = controller();
    RemoteShellTerminal* const terminal = c ? dynamic_cast<RemoteShellTerminal*>(c) : nullptr;
    if (client.kind == DetectedRemoteClient::Kind::mosh) {
        m_state->setIntegration(
            RemoteIntegrationStatus::off(QStringLiteral("mosh doesn't carry shell integration, so there is no file browser.")));
    } else if (!interactive) {
        m_state->setIntegration(RemoteIntegrationStatus::off(QStringLiteral("This connection runs a program rather than a shell.")));
    } else if (!terminal) {
        m_state->setIntegration(RemoteIntegrationStatus::off(QStringLiteral("Shell integration isn't available in this session.")));
    } else {
        RemoteShellChannel::Configuration configuration = m_environment.channelConfiguration;
        // The permission is looked up under the display name, so the description has to be settled
        // before the channel is made.
        configuration.installsAutomatically = preferences().integrationAllowed(description.displayName);
        m_channel = std::make_unique<RemoteShellChannel>(terminal, m_state, configuration, m_environment.transfersDirectory,
                                                         clock());
        // The channel shares the pinned handle rather than a bare process id, which the system
        // could give to another process later.
        m_channel->setRemoteClient(client.handle);
        // The callbacks hold a guarded pointer, since one may run after this object is gone. A
        // finished download then has no owner left and is removed instead of staying behind as a
        // temporary file.
        QPointer<RemoteSessionCoordinator> self(this);
        m_channel->onDownloadFinished = [self](const QString& id, const QString& file) {
            if (self)
                self->downloadFinished(id, file);
            else
                QFile::remove(file);
        };
        m_channel->onUploadFinished = [self](const QString& path, const RemoteShellStatus& status) {
            if (self)
                self->uploadFinished(path, status);
        };
    }
    qCDebug(lcRemoteSession, "Remote session started: %s", Log::privateUtf8(description.displayName).constData());
    // Called last, when the state and the channel are in place, so that the listener finds a
    // complete connection.
    if (onConnected)
        onConnected(description);
}

void RemoteSessionCoordinator::tick(const QDateTime& now)
{
    if (!m_client)
        return;
    // The handle is preferred because a process id can be reused. Without one, signal 0 tests for
    // existence only, and EPERM means that the process is there but may not be signalled.
    const bool alive = m_client->processIdentifier > 0
        && (m_client->handle ? m_client->handle->exists()
                             : (::kill(m_client->processIdentifier, 0) == 0 || errno == EPERM));
    if (!alive) {
        // Only the exit status tells a lost connection (ssh's 255) from a logout, and it comes
        // with the local prompt that follows the client's exit. A shell that reports its prompts
        // is given a moment for it, however busy the machine, so that a lost connection is not
        // ended as an ordinary one because this tick happened to come first.
        const qint64 nowMs = clock().monotonicMilliseconds();
        // The first tick that misses the client sets the time and later ones measure from it: gone
        // at 10000 ms, a tick at 14999 still waits and one at 15000 ends the connection. Without
        // reported prompts there is nothing to wait for and the end comes at once.
        if (m_hasSeenLocalPrompt && !m_clientGoneAt)
            m_clientGoneAt = nowMs;
        if (m_hasSeenLocalPrompt && nowMs - *m_clientGoneAt < exitStatusGraceMs)
            return;
        end(std::nullopt);
        return;
    }
    // The warning needs input that is newer than the last output and at least 8 seconds old. Each
    // further key press moves the input time and starts the wait again, so it appears only after
    // the user has paused. A session without any input gets no warning.
    if (m_client->kind == DetectedRemoteClient::Kind::ssh && preferences().warnsWhenUnresponsive() && m_lastUserInputAt
        && (!m_lastOutputAt.isValid() || *m_lastUserInputAt > m_lastOutputAt)
        && m_lastUserInputAt->msecsTo(now) >= unresponsiveAfterMs)
        m_state->setUnresponsive(true);
    // Looking at every copy touches the disk, so it is done at most once in 2 seconds however
    // often tick is called.
    if (!m_lastEditCheckAt || m_lastEditCheckAt->msecsTo(now) >= editCheckIntervalMs) {
        m_lastEditCheckAt = now;
        checkEditedFiles();
    }
}

void RemoteSessionCoordinator::end(std::optional<std::int32_t> exitStatus)
{
    // connect sets the description and teardown clears it, so a second call for the same
    // connection does nothing and onDisconnected is not called twice.
    if (!m_launchDescription)
        return;
    // The channel goes first: what the client printed while an operation hid the output is on
    // the screen then, where the reason is read.
    if (m_channel)
        m_channel->shutdown();
    TerminalSessionControlling* const c = controller();
    // Only what was printed since this connection began explains how it ended: the lines of
    // an earlier connection above it tell nothing about this one.
    int lines = tailLines;
    // If the connection began 6 lines ago, 6 lines are read instead of 20. Without an anchor, or
    // when the terminal can't place it, the limit of 20 stays.
    if (RemoteShellTerminal* const t = remoteTerminal(); t && m_connectionStart) {
        if (const std::optional<int> since = t->linesSince(*m_connectionStart))
            lines = std::min(lines, *since);
    }
    const QString tail = c ? c->captureTerminalTail(lines).value_or(QString()) : QString();
    // A requested end goes before the exit status and the text, as the signal sent by disconnect
    // can leave traces that look like a failure.
    const std::optional<QString> reason = m_disconnectRequested
        ? std::optional<QString>(QStringLiteral("You ended the connection."))
        : RemoteDisconnectClassifier::reason(exitStatus, tail);
    // A copy is needed because teardown empties the optional, while the callback still has to name
    // the connection. Clearing first also means that the listener finds no connection left when it
    // is called.
    const RemoteLaunchDescription description = *m_launchDescription;
    teardown();
    if (onDisconnected)
        onDisconnected(description, reason);
}

// Brings everything that belongs to one connection back to its idle state. The edit baselines and
// the noted local command are left alone. On the way through end the channel has been shut down
// once already, and this is the second call.
void RemoteSessionCoordinator::teardown()
{
    if (m_channel) {
        m_channel->shutdown();
        m_channel.reset();
    }
    m_client.reset();
    m_clientGoneAt.reset();
    m_launchDescription.reset();
    m_connectionStart.reset();
    m_disconnectRequested = false;
    m_downloadNames.clear();
    if (m_state)
        m_state->reset();
}

// Drops the connection without working out a reason and without calling onDisconnected. The client
// process itself gets no signal.
void RemoteSessionCoordinator::shutdown()
{
    cancelProbes();
    teardown();
}

// Only asks the client to stop: the connection stays on record until the local prompt or a tick
// reports the end. A client without a handle is left alone, since signalling a bare id could hit
// another process.
void RemoteSessionCoordinator::disconnect()
{
    TerminalSessionControlling* const c = controller();
    if (!m_client || !c || !m_client->handle)
        return;
    // Set before the signal goes out, so that an end that follows quickly is already explained as
    // the user's own.
    m_disconnectRequested = true;
    m_client->handle->sendSignal(SIGTERM);
    c->terminateRemoteClient(m_client->handle);
}

// Forgetting the last input keeps tick from raising the warning again for the same key press; the
// next one starts a new wait.
void RemoteSessionCoordinator::keepWaiting()
{
    if (m_state)
        m_state->setUnresponsive(false);
    m_lastUserInputAt.reset();
}

bool RemoteSessionCoordinator::hasClient() const
{
    return m_client.has_value();
}

std::optional<RemoteLaunchDescription> RemoteSessionCoordinator::launchDescription() const
{
    return m_launchDescription;
}

std::optional<QDateTime> RemoteSessionCoordinator::lastUserInputAt() const
{
    return m_lastUserInputAt;
}

RemoteShellChannel* RemoteSessionCoordinator::channel() const
{
    return m_channel.get();
}

// An existing channel is not enough: it must be active and have at least one level.
bool RemoteSessionCoordinator::acceptsUploads() const
{
    return m_channel && m_channel->phase() == RemoteShellChannel::Phase::active && m_channel->levelCount() > 0;
}

void RemoteSessionCoordinator::cancelTransfer(const QString& transferID)
{
    if (m_channel)
        m_channel->cancelTransfer(transferID);
}

// --- File operations ---

bool RemoteSessionCoordinator::Baseline::isChangedIn(const QFileInfo& copy) const
{
    // A copy that is missing has no valid time and counts as unchanged, so a deleted copy is
    // neither reported as edited nor opened in place of a new download.
    const QDateTime modified = copy.lastModified();
    if (!modified.isValid())
        return false;
    // The size catches an edit that falls within the resolution of the file time. A size of -1
    // means unknown and leaves the decision to the time alone.
    return modified > this->modified || (size >= 0 && copy.size() != size);
}

// Makes a remote name usable as a single local path component. A slash becomes "-", so the result
// can't lead into another folder: "a/b" gives "a-b", and an ESC becomes U+241B. Names that end up
// empty or mean a folder itself are replaced by "file".
QString RemoteSessionCoordinator::sanitizedComponent(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code == u'/')
            result += QLatin1Char('-');
        else if (code < 0x20)
            // A control character would reach every terminal and file manager that shows the
            // name (an ESC starts an escape sequence): it becomes its visible symbol (U+2400...).
            result += QChar(static_cast<char16_t>(0x2400 + code));
        else if (code == 0x7F)
            result += QChar(0x2421);
        else if (code >= 0x80 && code <= 0x9F)
            result += QChar(0xFFFD);
        else
            result += c;
    }
    result = result.trimmed();
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        return QStringLiteral("file");
    return result;
}

// Gives the first name that is free at this moment: "report.txt", then "report 2.txt", then
// "report 3.txt"; only the last extension is split off, so "a.tar.gz" becomes "a.tar 2.gz". The
// name is not reserved, which is why placeUnderFreeName claims it with a rename that refuses to
// overwrite.
QString RemoteSessionCoordinator::uniquePath(const QString& folder, const QString& name)
{
    const QString clean = sanitizedComponent(name);
    const QDir dir(folder);
    const QString first = dir.filePath(clean);
    // exists follows links and is false for a dangling one, so links are asked about separately;
    // the name is taken all the same.
    if (!QFileInfo(first).exists() && !QFileInfo(first).isSymLink())
        return first;
    // The extension after the last dot, unless the dot starts the name (".profile").
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    // A dot at the very end starts no extension either: "notes." becomes "notes. 2".
    const bool hasExtension = dot > 0 && dot < clean.size() - 1;
    const QString base = hasExtension ? clean.left(dot) : clean;
    const QString extension = hasExtension ? clean.mid(dot + 1) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = dir.filePath(base + QLatin1Char(' ') + QString::number(n)
                                               + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension));
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

// Mirrors the remote path below a folder for the connection, so files with the same name from
// other folders or hosts keep separate copies. The result is the same each time, which lets a
// second edit find the earlier copy: "/etc/x/../hosts" on "web" gives "web/etc/hosts" below the
// edits folder.
QString RemoteSessionCoordinator::editCopyPath(const QString& editsFolder, const QString& connection,
                                               const QString& remotePath)
{
    QString path = QDir(editsFolder).filePath(sanitizedComponent(connection));
    // The leading slash roots a relative path, so that ".." is resolved against the root and not
    // against the edits folder.
    const QString resolved = QDir::cleanPath(QLatin1Char('/') + remotePath);
    for (const QString& piece : resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Guards against a ".." that is left over at the root, which sanitizedComponent would
        // otherwise turn into a folder named "file".
        if (piece == QLatin1String(".") || piece == QLatin1String(".."))
            continue;
        path += QLatin1Char('/') + sanitizedComponent(piece);
    }
    return path;
}

// The key under which edit baselines and copies are kept. The destination comes first, so two
// commands that reach the same destination share their edits; without a connection the key is
// empty.
QString RemoteSessionCoordinator::connectionKey() const
{
    if (!m_launchDescription)
        return {};
    return m_launchDescription->destination.value_or(m_launchDescription->displayName);
}

void RemoteSessionCoordinator::requestListing(const QString& path)
{
    if (m_channel)
        m_channel->requestListing(path);
}

void RemoteSessionCoordinator::refreshTree()
{
    const std::optional<QString> root = m_state->treeRoot();
    if (!root)
        return;
    requestListing(*root);
    // The closing slash keeps neighbours out: below "/srv", "/srv/www" is refreshed but "/srv2" is
    // not. The root already ends in a slash and must not get a second one.
    const QString prefix = *root == QLatin1String("/") ? QStringLiteral("/") : *root + QLatin1Char('/');
    QStringList expanded = m_state->expandedPaths().values();
    // A set has no fixed order; sorted, a folder is asked for before the folders inside it.
    std::sort(expanded.begin(), expanded.end());
    for (const QString& path : std::as_const(expanded)) {
        if (path.startsWith(prefix))
            requestListing(path);
    }
}

void RemoteSessionCoordinator::toggleExpansion(const RemoteFileEntry& entry)
{
    if (!entry.isDirectory())
        return;
    QSet<QString> expanded = m_state->expandedPaths();
    // remove tells whether the folder was open, so one call both tests and closes it. The listing
    // stays in the state, and opening the folder again shows it without a new request.
    if (expanded.remove(entry.path)) {
        m_state->setExpandedPaths(expanded);
        return;
    }
    expanded.insert(entry.path);
    m_state->setExpandedPaths(expanded);
    if (!m_state->listings().contains(entry.path))
        requestListing(entry.path);
}

void RemoteSessionCoordinator::showParentFolder()
{
    const std::optional<QString> root = m_state->treeRoot();
    if (!root || *root == QLatin1String("/"))
        return;
    const QString parent = RemoteFileEntry::parent(*root);
    m_state->setTreeRoot(parent);
    if (!m_state->listings().contains(parent))
        requestListing(parent);
}

void RemoteSessionCoordinator::showWorkingDirectory()
{
    const std::optional<QString> directory = m_state->workingDirectory();
    if (!directory)
        return;
    m_state->setTreeRoot(*directory);
    if (!m_state->listings().contains(*directory))
        requestListing(*directory);
}

void RemoteSessionCoordinator::download(const RemoteFileEntry& entry)
{
    if (!entry.isTransferable() || !m_channel)
        return;
    QDir().mkpath(m_environment.downloadsDirectory);
    // The download goes into a file of its own beside this name and takes the name only when
    // complete; a file that appears under it meanwhile is never overwritten (downloadFinished).
    if (const std::optional<QString> id = m_channel->requestDownload(
            entry.path, uniquePath(m_environment.downloadsDirectory, entry.name), RemoteTransfer::Purpose::save))
        m_downloadNames.insert(*id, entry.name);
}

// Each file is judged on its own: one that can't be sent adds an error line and the others still
// go out. An empty result means only that every upload was requested; how each one ends comes
// later through the channel.
QStringList RemoteSessionCoordinator::requestUpload(const QStringList& localPaths, const QString& remoteDirectory)
{
    QStringList errors;
    for (const QString& path : localPaths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // Tested inside the loop so that each file gets its own line, and so that nothing is read
        // from the disk when there is no channel.
        if (!m_channel) {
            errors << name + QStringLiteral(": not connected");
            continue;
        }
        if (!info.exists() || !info.isFile()) {
            errors << name + QStringLiteral(": only files can be uploaded");
            continue;
        }
        if (info.size() > maximumUploadBytes) {
            errors << name + QStringLiteral(": larger than 512 MB");
            continue;
        }
        // Read whole now, straight into its encoded form, so the file is never held twice.
        QFile file(path);
        const std::optional<QByteArray> payload = file.open(QIODevice::ReadOnly)
            ? RemoteShellScript::dataBlock(file, info.size(), QByteArrayLiteral(".\n"))
            : std::nullopt;
        if (!payload) {
            errors << name + QStringLiteral(": couldn't be read");
            continue;
        }
        m_channel->requestEncodedUpload(*payload, info.size(), path, joinedRemotePath(remoteDirectory, name),
                                        RemoteTransfer::Purpose::upload);
    }
    return errors;
}

void RemoteSessionCoordinator::editLocally(const RemoteFileEntry& entry)
{
    if (!entry.isTransferable() || !m_launchDescription || !m_channel)
        return;
    // The edits folder is the user's alone: what lies below it (remote paths, copies) is not
    // reachable by anybody else.
    if (QDir().mkpath(m_environment.editsDirectory))
        QFile::setPermissions(m_environment.editsDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString local = editCopyPath(m_environment.editsDirectory, connectionKey(), entry.path);
    // A copy changed since it was last in step with the server is not downloaded over: it is
    // opened again as it is, and its changes stay reported until saved back or discarded.
    const auto baselines = m_editBaselines.constFind(connectionKey());
    if (baselines != m_editBaselines.constEnd()) {
        if (const auto baseline = baselines->constFind(entry.path); baseline != baselines->constEnd()) {
            if (baseline->isChangedIn(QFileInfo(baseline->localPath))) {
                openEditCopy(baseline->localPath);
                return;
            }
        }
    }
    // The editor is not opened here but in downloadFinished, once the new copy is in place.
    m_channel->requestDownload(entry.path, local, RemoteTransfer::Purpose::editLocally);
}

// Sends the copy as it is now. The file stays listed as edited until uploadFinished sees success,
// so a failed save loses no reminder.
void RemoteSessionCoordinator::saveBack(const RemoteEditedFile& edited)
{
    if (!m_channel)
        return;
    QFile file(edited.localPath);
    const std::optional<QByteArray> payload = file.open(QIODevice::ReadOnly)
        ? RemoteShellScript::dataBlock(file, file.size(), QByteArrayLiteral(".\n"))
        : std::nullopt;
    if (!payload)
        return;
    m_channel->requestEncodedUpload(*payload, file.size(), edited.localPath, edited.remotePath,
                                    RemoteTransfer::Purpose::saveBack);
}

// Leaves the contents of the local copy alone and takes its present state as the new baseline.
// checkEditedFiles then stays silent until the file changes again.
void RemoteSessionCoordinator::discardEdit(const RemoteEditedFile& edited)
{
    removeEditedEntries(edited.remotePath);
    QHash<QString, Baseline>& baselines = m_editBaselines[connectionKey()];
    if (const auto found = baselines.find(edited.remotePath); found != baselines.end()) {
        const QFileInfo copy(found->localPath);
        // A copy that is gone keeps its old baseline, as there is no time to take over.
        if (copy.lastModified().isValid()) {
            found->modified = copy.lastModified();
            found->size = copy.size();
        }
    }
}

// A transfer that is still under way is kept, because downloadFinished needs its entry to know
// where the file belongs.
void RemoteSessionCoordinator::dismissTransfer(const QString& transferID)
{
    QList<RemoteTransfer> transfers = m_state->transfers();
    transfers.removeIf([&](const RemoteTransfer& transfer) { return transfer.id == transferID && transfer.isSettled(); });
    m_state->setTransfers(transfers);
}

void RemoteSessionCoordinator::removeEditedEntries(const QString& remotePath)
{
    QList<RemoteEditedFile> files = m_state->editedFiles();
    files.removeIf([&](const RemoteEditedFile& file) { return file.remotePath == remotePath; });
    m_state->setEditedFiles(files);
}

// Adds a row for each copy that differs from its baseline. The rows are read from the state again
// in each round, so one added in an earlier round is neither lost nor repeated.
void RemoteSessionCoordinator::checkEditedFiles()
{
    const auto baselines = m_editBaselines.constFind(connectionKey());
    if (baselines == m_editBaselines.constEnd())
        return;
    for (auto it = baselines->constBegin(); it != baselines->constEnd(); ++it) {
        if (!it->isChangedIn(QFileInfo(it->localPath)))
            continue;
        const QString& remotePath = it.key();
        const QList<RemoteEditedFile> edited = m_state->editedFiles();
        if (std::any_of(edited.begin(), edited.end(), [&](const RemoteEditedFile& f) { return f.remotePath == remotePath; }))
            continue;
        const QList<RemoteTransfer> transfers = m_state->transfers();
        // While the same remote file is being fetched or saved its baseline is about to move, and
        // a row added now could report changes that are already on their way.
        if (std::any_of(transfers.begin(), transfers.end(),
                        [&](const RemoteTransfer& t) { return t.remotePath == remotePath && !t.isSettled(); }))
            continue;
        QList<RemoteEditedFile> files = edited;
        files.append(RemoteEditedFile{remotePath, it->localPath});
        m_state->setEditedFiles(files);
    }
}

void RemoteSessionCoordinator::downloadFinished(const QString& transferID, const QString& temporaryFile)
{
    QList<RemoteTransfer> transfers = m_state->transfers();
    const auto transfer = std::find_if(transfers.begin(), transfers.end(),
                                       [&](const RemoteTransfer& t) { return t.id == transferID; });
    // Without an entry there is no destination, so the temporary file is removed rather than left
    // behind.
    if (transfer == transfers.end()) {
        QFile::remove(temporaryFile);
        return;
    }
    QString destination = transfer->localPath;
    // The name first asked for is the base of further attempts: when "a.txt" and then "a 2.txt"
    // are taken, the next is "a 3.txt" and not "a 2 2.txt".
    QString askedName = m_downloadNames.take(transferID);
    if (askedName.isEmpty())
        askedName = QFileInfo(destination).fileName();
    QDir().mkpath(QFileInfo(destination).absolutePath());
    // An edit copy replaces its older version under a fixed path, while a saved download must give
    // way to whatever is there. Only the second call can change destination.
    const std::optional<QString> error = transfer->purpose == RemoteTransfer::Purpose::editLocally
        ? replaceWith(temporaryFile, destination)
        : placeUnderFreeName(temporaryFile, destination, askedName);
    if (error) {
        QFile::remove(temporaryFile);
        transfer->status = RemoteTransfer::Status::failed(QStringLiteral("Couldn't save the file"));
        m_state->setTransfers(transfers);
        qCCritical(lcRemoteSession, "Saving a download failed: %s", qUtf8Printable(*error));
        return;
    }
    if (destination != transfer->localPath) {
        // The name was taken while the file came: it is saved under the next free one.
        transfer->localPath = destination;
        m_state->setTransfers(transfers);
    }
    if (transfer->purpose != RemoteTransfer::Purpose::editLocally)
        return;
    // Edit copies stay private to the user.
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
    const QFileInfo copy(destination);
    // The copy normally has a time; should it be unreadable, the present moment keeps the baseline
    // valid.
    QDateTime modified = copy.lastModified();
    if (!modified.isValid())
        modified = clock().now();
    // Taken before the editor opens, so that even the first save in it counts as a change.
    m_editBaselines[connectionKey()].insert(transfer->remotePath, Baseline{destination, modified, copy.size()});
    removeEditedEntries(transfer->remotePath);
    if (!openEditCopy(destination)) {
        // The copy is there and followed all the same; the row says why no editor showed it.
        QList<RemoteTransfer> now = m_state->transfers();
        // Works on a freshly read list: the one from the top may be out of date by now, and
        // writing it back would undo changes made since.
        for (RemoteTransfer& t : now) {
            if (t.id == transferID)
                t.status = RemoteTransfer::Status::failed(noEditorText);
        }
        m_state->setTransfers(now);
    }
}

// Runs for plain uploads too, which stop here unless the remote file also has an edit copy. For a
// saved edit the copy now matches the server, so its state becomes the new baseline and the row
// goes.
void RemoteSessionCoordinator::uploadFinished(const QString& remotePath, const RemoteShellStatus& status)
{
    // After a failure the baseline must stay, as the copy still differs from what the server
    // holds.
    if (status != RemoteShellStatus::Kind::Ok)
        return;
    QHash<QString, Baseline>& baselines = m_editBaselines[connectionKey()];
    const auto found = baselines.find(remotePath);
    if (found == baselines.end())
        return;
    const QFileInfo copy(found->localPath);
    found->modified = copy.lastModified().isValid() ? copy.lastModified() : clock().now();
    // The value -1 marks a copy that is gone, so that isChangedIn later goes by the time alone.
    found->size = copy.exists() ? copy.size() : -1;
    removeEditedEntries(remotePath);
}
