#include "Platform/Pty/PtyProcess.h"

#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/Pty/PtyReader.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPtyProcess, "Quillora.PtyProcess", QtInfoMsg)

namespace {

std::atomic<bool> pidfdDisabled{false};

// How often the child is polled for its exit when no pidfd could be opened.
constexpr std::chrono::milliseconds exitPollInterval{50};

// The exit status reported when the child was collected by someone else (SIGCHLD ignored
// process-wide), so its real status is lost.
constexpr int unknownExitStatus = 255 << 8;

int openPidfd(pid_t pid)
{
    if (pidfdDisabled.load()) {
        errno = ENOSYS;
        return -1;
    }
    // The descriptor is close-on-exec by default.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool sendThroughPidfd(int pidfd, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Closes a descriptor when leaving the scope, unless it was set to -1 before.
struct Closer {
    int& fd;
    ~Closer() { closeFd(fd); }
};

QString systemError(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(error)));
}

// A list of texts as the NULL-terminated array of C strings that execve takes. The byte
// arrays own the storage the pointers point into.
class CStringArray {
public:
    explicit CStringArray(const QStringList& texts)
    {
        m_storage.reserve(texts.size());
        for (const QString& text : texts)
            m_storage.push_back(text.toLocal8Bit());
        for (const QByteArray& bytes : m_storage)
            m_pointers.push_back(const_cast<char*>(bytes.constData()));
        m_pointers.push_back(nullptr);
    }

    char* const* data() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

// What the child needs, prepared before the fork: after it only async-signal-safe calls are
// allowed, since other threads may have held locks (of malloc, for one) at the fork.
struct ChildSetup {
    const char* executable;
    char* const* argv;
    char* const* envp;
    const char* directory; // null: keep the current one
    int slave;
    int errorFd; // close-on-exec; receives errno when the child cannot start the program
    int secretFd; // close-on-exec read end of the secret's pipe; -1 without a secret
    int maxFd;
};

static_assert(PseudoTerminal::secretSizeLimit <= PIPE_BUF, "a secret must fit an empty pipe at once");
static_assert(PseudoTerminal::secretDescriptor > STDERR_FILENO);

[[noreturn]] void failChild(int errorFd)
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(errorFd, &error, sizeof error);
    ::_exit(127);
}

void closeRange(int first, int last, int maxFd)
{
    if (first > last)
        return;
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0U) == 0)
        return;
    for (int fd = first; fd <= std::min(last, maxFd); ++fd)
        ::close(fd);
}

[[noreturn]] void runChild(const ChildSetup& setup)
{
    // Handlers are reset by exec anyway; ignored signals are not. SIGKILL, SIGSTOP and the C
    // library's own signals refuse the call and need nothing.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
        ::sigaction(number, &defaults, nullptr);

    // Keep the descriptors clear of 0, 1 and 2 (and of the secret's number, when there is a
    // secret) before those are replaced.
    const int firstFree = setup.secretFd >= 0 ? PseudoTerminal::secretDescriptor + 1 : STDERR_FILENO + 1;
    int slave = setup.slave;
    int errorFd = setup.errorFd;
    int secretFd = setup.secretFd;
    if (errorFd < firstFree && (errorFd = ::fcntl(errorFd, F_DUPFD_CLOEXEC, firstFree)) < 0)
        ::_exit(127);
    if (slave < firstFree && (slave = ::fcntl(slave, F_DUPFD_CLOEXEC, firstFree)) < 0)
        failChild(errorFd);
    if (secretFd >= 0 && secretFd < firstFree && (secretFd = ::fcntl(secretFd, F_DUPFD_CLOEXEC, firstFree)) < 0)
        failChild(errorFd);

    // A new session, with the terminal as its controlling terminal.
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0)
        failChild(errorFd);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::dup2(slave, fd) < 0)
            failChild(errorFd);
    }
    if (setup.directory && ::chdir(setup.directory) < 0)
        failChild(errorFd);
    // The copy dup2 makes is not close-on-exec; every other descriptor goes.
    if (secretFd >= 0 && ::dup2(secretFd, PseudoTerminal::secretDescriptor) < 0)
        failChild(errorFd);
    closeRange(firstFree, errorFd - 1, setup.maxFd);
    closeRange(errorFd + 1, INT_MAX, setup.maxFd);

    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.executable, setup.argv, setup.envp);
    failChild(errorFd);
}

int waitForChild(pid_t pid, int options, int* status)
{
    pid_t result;
    do {
        result = ::waitpid(pid, status, options);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Runs on its own thread for a child whose PtyProcess was destroyed while it ran: gives the
// child the grace period to end after its SIGHUP, kills its group when it has not, and
// collects it. Until it is collected the child's pid (and with it the group id) cannot be
// reused, so the SIGKILL cannot reach a stranger.
void reapAbandonedChild(pid_t pid, int pidfd, std::chrono::milliseconds grace)
{
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    bool exited = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (pidfd >= 0) {
            pollfd watched{pidfd, POLLIN, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
            if (ready > 0) {
                exited = true;
                break;
            }
            if (ready < 0 && errno != EINTR)
                break;
        } else {
            const pid_t result = waitForChild(pid, WNOHANG, &status);
            if (result != 0)
                return; // collected, or not ours to collect any more
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!exited) {
        ::kill(-pid, SIGKILL);
        if (pidfd >= 0)
            sendThroughPidfd(pidfd, SIGKILL);
    }
    waitForChild(pid, 0, &status);
    if (pidfd >= 0)
        ::close(pidfd);
}

// The kernel's window size: cells and the text area in pixels (0 where not known, and where a
// size does not fit the field, rather than a wrong one).
winsize windowSize(int columns, int rows, int pixelWidth, int pixelHeight)
{
    const auto pixels = [](int value) { return static_cast<unsigned short>(value > 0 && value <= int(USHRT_MAX) ? value : 0); };
    winsize size{};
    size.ws_col = static_cast<unsigned short>(qBound(1, columns, int(USHRT_MAX)));
    size.ws_row = static_cast<unsigned short>(qBound(1, rows, int(USHRT_MAX)));
    size.ws_xpixel = pixels(pixelWidth);
    size.ws_ypixel = pixels(pixelHeight);
    return size;
}

} // namespace

PtyProcess::PtyProcess(QObject* parent)
    : PtyProcess(Clock::system(), parent)
{
}

PtyProcess::PtyProcess(Clock& clock, QObject* parent)
    : PseudoTerminal(parent)
    , m_killTimer(clock.createTimer())
{
    m_killTimer->setSingleShot(true);
    m_killTimer->setCallback([this] {
        if (!m_running)
            return;
        qCInfo(lcPtyProcess, "Process %d still runs %lld ms after SIGHUP; sending SIGKILL", int(m_pid),
               static_cast<long long>(m_gracePeriod.count()));
        killGroup();
    });
}

PtyProcess::~PtyProcess()
{
    if (m_running)
        abandonRunningChild();
    closeDescriptors();
}

void PtyProcess::setPidfdDisabledForTesting(bool disabled)
{
    pidfdDisabled.store(disabled);
}

bool PtyProcess::start(const LaunchOptions& options, QString* error)
{
    const auto fail = [&](const QString& reason) {
        qCWarning(lcPtyProcess, "Could not start %s: %s", Log::privateUtf8(options.executable).constData(), qUtf8Printable(reason));
        if (error)
            *error = QStringLiteral("%1: %2").arg(options.executable, reason);
        return false;
    };
    if (m_running)
        return fail(QStringLiteral("A process is already running in this terminal"));
    if (!QFileInfo(options.executable).isAbsolute())
        return fail(QStringLiteral("Not an absolute path"));
    if (!options.workingDirectory.isEmpty() && !QFileInfo(options.workingDirectory).isDir())
        return fail(QStringLiteral("The working directory does not exist"));
    if (options.secretForDescriptor.size() > secretSizeLimit)
        return fail(QStringLiteral("The data for the descriptor is larger than %1 bytes").arg(secretSizeLimit));

    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail(systemError("posix_openpt", errno));
    Closer masterCloser{master}; // until the object takes it

    char slavePath[PATH_MAX];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slavePath, sizeof slavePath) != 0)
        return fail(systemError("Pseudo-terminal set-up", errno));

    // Termios calls on the master act on the slave side. Backspace in the line editor must
    // remove whole UTF-8 characters.
    termios modes{};
    if (::tcgetattr(master, &modes) == 0) {
        modes.c_iflag |= IUTF8;
        ::tcsetattr(master, TCSANOW, &modes);
    }
    const winsize size = windowSize(options.columns, options.rows, options.pixelWidth, options.pixelHeight);
    ::ioctl(master, TIOCSWINSZ, &size);

    QStringList argumentList{options.argv0.isEmpty() ? options.executable : options.argv0};
    argumentList += options.arguments;
    const CStringArray argv(argumentList);
    const CStringArray envp(options.environment);
    const QByteArray executable = options.executable.toLocal8Bit();
    const QByteArray directory = options.workingDirectory.toLocal8Bit();

    // This side keeps the slave open until the child has it, so the master never reads as
    // hung up in between.
    int slave = ::open(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return fail(systemError("Opening the terminal", errno));
    Closer slaveCloser{slave};
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return fail(systemError("pipe2", errno));
    Closer errorReadCloser{errorPipe[0]};
    Closer errorWriteCloser{errorPipe[1]};

    // The secret waits in a pipe whose write end is closed before the fork, so the child reads
    // the bytes and then the end of the file, and is the only holder of the read end.
    int secretPipe[2] = {-1, -1};
    Closer secretReadCloser{secretPipe[0]};
    Closer secretWriteCloser{secretPipe[1]};
    if (!options.secretForDescriptor.isEmpty()) {
        if (::pipe2(secretPipe, O_CLOEXEC) != 0)
            return fail(systemError("pipe2", errno));
        ssize_t written;
        do {
            written = ::write(secretPipe[1], options.secretForDescriptor.constData(),
                              static_cast<size_t>(options.secretForDescriptor.size()));
        } while (written < 0 && errno == EINTR);
        // At most PIPE_BUF bytes into an empty pipe: all of them or none.
        if (written != options.secretForDescriptor.size())
            return fail(systemError("Writing the data for the descriptor", written < 0 ? errno : EAGAIN));
        closeFd(secretPipe[1]);
    }

    const ChildSetup setup{executable.constData(), argv.data(), envp.data(),
                           directory.isEmpty() ? nullptr : directory.constData(),
                           slave, errorPipe[1], secretPipe[0], static_cast<int>(std::min<long>(::sysconf(_SC_OPEN_MAX), 1 << 20))};
    // No handler of this process may run in the child before it has reset them all.
    sigset_t allSignals;
    sigset_t previousMask;
    ::sigfillset(&allSignals);
    ::pthread_sigmask(SIG_SETMASK, &allSignals, &previousMask);
    const pid_t child = ::fork();
    if (child == 0)
        runChild(setup);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    closeFd(errorPipe[1]);
    closeFd(slave);
    closeFd(secretPipe[0]);
    if (child < 0)
        return fail(systemError("fork", forkError));

    // The pipe closes on a successful exec; before that the child writes why it failed.
    int childError = 0;
    ssize_t count;
    do {
        count = ::read(errorPipe[0], &childError, sizeof childError);
    } while (count < 0 && errno == EINTR);
    if (count == sizeof childError) {
        int status = 0;
        waitForChild(child, 0, &status);
        return fail(QString::fromLocal8Bit(std::strerror(childError)));
    }

    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_masterFd = master;
    master = -1;
    m_pid = child;
    m_pidfd = openPidfd(child);
    const int pidfdError = errno;
    m_running = true;
    m_terminating = false;
    m_reapedStatus.reset();
    m_exitStatus.reset();
    m_pendingWrites.clear();
    m_headOffset = 0;
    m_writeHolds = 0;

    if (m_pidfd >= 0) {
        m_exitNotifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
        connect(m_exitNotifier.get(), &QSocketNotifier::activated, this, [this] { onChildExited(); });
    } else {
        qCInfo(lcPtyProcess, "No pidfd for process %d (%s); polling for its exit", int(child), std::strerror(pidfdError));
        m_pollTimer = std::make_unique<QTimer>();
        connect(m_pollTimer.get(), &QTimer::timeout, this, [this] { pollChild(); });
        m_pollTimer->start(exitPollInterval);
    }
    // The exit handler reads what is left itself, so nothing depends on which of these
    // notifiers runs first when both are ready.
    m_reader = std::make_unique<PtyReader>(m_masterFd, [this] {
        // On the reader's thread: the object outlives the reader, which it stops first.
        QMetaObject::invokeMethod(this, [this] { onReadable(); }, Qt::QueuedConnection);
    });
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_masterFd, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] { flushWrites(); });
    qCDebug(lcPtyProcess, "Started process %d on %s", int(child), slavePath);
    return true;
}

PtyProcess::ReadResult PtyProcess::readInto(QByteArray& batch, qsizetype limit)
{
    constexpr qsizetype chunk = 16 * 1024;
    while (batch.size() < limit) {
        const qsizetype used = batch.size();
        const qsizetype wanted = std::min(chunk, limit - used);
        batch.resize(used + wanted);
        const ssize_t count = ::read(m_masterFd, batch.data() + used, static_cast<size_t>(wanted));
        batch.resize(used + std::max<qsizetype>(0, count));
        if (count > 0)
            continue;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ReadResult::Drained;
        // EIO: every descriptor of the slave side is closed.
        return ReadResult::Closed;
    }
    return ReadResult::LimitReached;
}

void PtyProcess::onReadable()
{
    m_readScheduled = false;
    // A paused owner comes back through setOutputPaused(false); the reader meanwhile keeps what
    // it read, up to its limit.
    if (!m_reader || m_outputPaused)
        return;
    const QByteArray batch = m_reader->take(readBatchLimit);
    // More than one batch waiting: come back after the events queued meanwhile (a frame).
    if (m_reader->hasData())
        scheduleRead();
    if (!batch.isEmpty())
        Q_EMIT dataReceived(batch);
}

void PtyProcess::setOutputPaused(bool paused)
{
    m_outputPaused = paused;
    if (!paused && m_reader && m_reader->hasData())
        scheduleRead();
}

void PtyProcess::scheduleRead()
{
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QMetaObject::invokeMethod(this, [this] { onReadable(); }, Qt::QueuedConnection);
}

void PtyProcess::write(const QByteArray& bytes)
{
    if (!m_running || m_masterFd < 0 || bytes.isEmpty())
        return;
    const bool idle = m_pendingWrites.empty();
    m_pendingWrites.push_back(bytes);
    if (idle && m_writeHolds == 0)
        flushWrites();
}

void PtyProcess::holdWrites()
{
    ++m_writeHolds;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void PtyProcess::releaseWrites()
{
    if (m_writeHolds == 0)
        return;
    if (--m_writeHolds == 0)
        flushWrites();
}

qsizetype PtyProcess::pendingWriteBytes() const
{
    qsizetype total = -m_headOffset;
    for (const QByteArray& bytes : m_pendingWrites)
        total += bytes.size();
    return m_pendingWrites.empty() ? 0 : total;
}

void PtyProcess::flushWrites()
{
    if (m_writeHolds > 0)
        return;
    while (!m_pendingWrites.empty() && m_masterFd >= 0) {
        const QByteArray& head = m_pendingWrites.front();
        const ssize_t count = ::write(m_masterFd, head.constData() + m_headOffset, static_cast<size_t>(head.size() - m_headOffset));
        if (count > 0) {
            m_headOffset += count;
            if (m_headOffset == head.size()) {
                m_pendingWrites.pop_front();
                m_headOffset = 0;
            }
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (m_writeNotifier)
                m_writeNotifier->setEnabled(true);
            return;
        }
        // The terminal takes nothing any more (its slave side is closed): drop the rest.
        qCDebug(lcPtyProcess, "Dropping %lld unwritten bytes: %s", static_cast<long long>(pendingWriteBytes()), std::strerror(errno));
        m_pendingWrites.clear();
        m_headOffset = 0;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void PtyProcess::resize(int columns, int rows, int pixelWidth, int pixelHeight)
{
    if (m_masterFd < 0)
        return;
    const winsize size = windowSize(columns, rows, pixelWidth, pixelHeight);
    if (::ioctl(m_masterFd, TIOCSWINSZ, &size) != 0)
        qCWarning(lcPtyProcess, "Could not resize the terminal: %s", std::strerror(errno));
}

bool PtyProcess::signalProcessGroup(int signal)
{
    // The child leads its own session and so its own group, whose id is the child's pid. That
    // id stays taken until the child is collected, which only this object does.
    if (!m_running || m_reapedStatus || m_pid <= 0)
        return false;
    return ::kill(-m_pid, signal) == 0;
}

void PtyProcess::killGroup()
{
    signalProcessGroup(SIGKILL);
    if (m_pidfd >= 0)
        sendThroughPidfd(m_pidfd, SIGKILL);
}

void PtyProcess::terminate()
{
    if (!m_running || m_terminating)
        return;
    m_terminating = true;
    signalProcessGroup(SIGHUP);
    // A stopped job would hold its SIGHUP until continued.
    signalProcessGroup(SIGCONT);
    m_killTimer->start(m_gracePeriod);
}

void PtyProcess::onChildExited()
{
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    QPointer<PtyProcess> alive(this);
    // What the reader took comes first; then this thread reads the rest itself.
    if (m_reader) {
        m_reader->stop();
        for (QByteArray batch = m_reader->take(readBatchLimit); !batch.isEmpty(); batch = m_reader->take(readBatchLimit)) {
            Q_EMIT dataReceived(batch);
            if (!alive)
                return;
        }
        m_reader.reset();
    }
    // The child's descriptors were closed before it became collectable, and a read of an
    // empty master first waits for the kernel to pass on what is in flight, so reading until
    // EAGAIN (or EIO) takes everything the child wrote.
    for (;;) {
        QByteArray batch;
        const ReadResult result = m_masterFd >= 0 ? readInto(batch, readBatchLimit) : ReadResult::Closed;
        if (!batch.isEmpty()) {
            Q_EMIT dataReceived(batch);
            if (!alive)
                return;
        }
        if (result != ReadResult::LimitReached)
            break;
    }
    int status = 0;
    if (m_reapedStatus) {
        status = *m_reapedStatus;
    } else if (waitForChild(m_pid, 0, &status) != m_pid) {
        qCWarning(lcPtyProcess, "Process %d was collected elsewhere; its exit status is unknown", int(m_pid));
        status = unknownExitStatus;
    }
    finish(status);
}

void PtyProcess::pollChild()
{
    int status = 0;
    const pid_t result = waitForChild(m_pid, WNOHANG, &status);
    if (result == 0)
        return;
    if (m_pollTimer)
        m_pollTimer->stop();
    m_reapedStatus = result == m_pid ? status : unknownExitStatus;
    onChildExited();
}

void PtyProcess::finish(int waitStatus)
{
    m_killTimer->stop();
    closeDescriptors();
    m_running = false;
    m_terminating = false;
    m_reapedStatus.reset();
    m_exitStatus = waitStatus;
    qCDebug(lcPtyProcess, "Process %d ended with wait status %d", int(m_pid), waitStatus);
    Q_EMIT exited(waitStatus);
}

void PtyProcess::closeDescriptors()
{
    // The reader and the notifiers go before their descriptors.
    m_reader.reset();
    m_writeNotifier.reset();
    m_exitNotifier.reset();
    m_pollTimer.reset();
    m_pendingWrites.clear();
    m_headOffset = 0;
    closeFd(m_masterFd);
    closeFd(m_pidfd);
}

void PtyProcess::abandonRunningChild()
{
    m_killTimer->stop();
    if (!m_reapedStatus) {
        signalProcessGroup(SIGHUP);
        signalProcessGroup(SIGCONT);
    }
    const pid_t child = m_pid;
    int pidfd = m_pidfd;
    const bool reaped = m_reapedStatus.has_value();
    m_pidfd = -1; // now the reaper's
    m_running = false;
    closeDescriptors(); // the hang-up also signals the terminal's foreground job
    if (reaped) {
        closeFd(pidfd);
        return;
    }
    std::thread(reapAbandonedChild, child, pidfd, m_gracePeriod).detach();
}
