#include "Services/SandboxAskpassReply.h"

#include "Platform/Log.h"
#include "Platform/UniqueDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SandboxAskpassReply {

namespace {

Q_LOGGING_CATEGORY(lcAskpassReply, "Quillora.SandboxAskpassReply", QtInfoMsg)

// Keeps SIGPIPE blocked on this thread while it lives, and swallows one that a write to a FIFO
// whose reader went away raised meanwhile: it is aimed at this thread and would otherwise end
// the whole application once unblocked.
class PipeSignalGuard {
public:
    PipeSignalGuard()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~PipeSignalGuard()
    {
        if (m_raised) {
            const timespec noWait{};
            while (sigtimedwait(&m_pipe, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalGuard(const PipeSignalGuard&) = delete;
    PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;
    void noteRaised() { m_raised = true; }

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_raised = false;
};

bool isValidName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

Outcome writeAll(int fd, const QByteArray& line, std::chrono::milliseconds timeout)
{
    PipeSignalGuard pipeSignal;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t count = ::write(fd, line.constData() + written, static_cast<size_t>(line.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The reader has not taken what is in the pipe yet: wait for room, but not beyond
            // the deadline.
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return Outcome::TimedOut;
                pollfd watched{fd, POLLOUT, 0};
                const int ready = ::poll(&watched, 1, static_cast<int>(std::min<qint64>(left.count(), 60000)));
                if (ready > 0)
                    break;
                if (ready < 0 && errno != EINTR)
                    return Outcome::Failed;
            }
            continue;
        }
        if (count < 0 && errno == EPIPE)
            pipeSignal.noteRaised();
        return Outcome::Failed;
    }
    return Outcome::Written;
}

} // namespace

Outcome write(const QString& folder, const QString& name, const QByteArray& line, std::chrono::milliseconds timeout)
{
    const QByteArray nativeName = QFile::encodeName(name);
    if (!isValidName(nativeName))
        return Outcome::Missing;

    // The folder itself, not a link to one, and private to this user.
    const UniqueDescriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0)
        return Outcome::FolderNotPrivate;
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & 077) != 0)
        return Outcome::FolderNotPrivate;

    // Look before opening, so that no device or other file is ever opened.
    if (::fstatat(directory.get(), nativeName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome::Missing : Outcome::Failed;
    if (!S_ISFIFO(status.st_mode))
        return Outcome::NotAFifo;
    if (status.st_uid != ::geteuid())
        return Outcome::NotOwnedByUser;

    // Non-blocking: without a reader the open fails at once instead of waiting for one.
    const UniqueDescriptor fifo(::openat(directory.get(), nativeName.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fifo.get() < 0) {
        switch (errno) {
        case ENXIO:
            return Outcome::NoReader;
        case ENOENT:
            return Outcome::Missing;
        case ELOOP:
            return Outcome::NotAFifo;
        default:
            return Outcome::Failed;
        }
    }
    // The entry may have been replaced between the look and the open.
    if (::fstat(fifo.get(), &status) != 0)
        return Outcome::Failed;
    if (!S_ISFIFO(status.st_mode))
        return Outcome::NotAFifo;
    if (status.st_uid != ::geteuid())
        return Outcome::NotOwnedByUser;

    return writeAll(fifo.get(), line, timeout);
}

Outcome write(const QString& fifoPath, const QByteArray& line, std::chrono::milliseconds timeout)
{
    const QFileInfo info(fifoPath);
    return write(info.path(), info.fileName(), line, timeout);
}

void writeInBackground(const QString& fifoPath, const QByteArray& line, std::function<void(Outcome)> finished,
                       std::chrono::milliseconds timeout)
{
    QThreadPool::globalInstance()->start([fifoPath, line, finished = std::move(finished), timeout] {
        const Outcome outcome = write(fifoPath, line, timeout);
        if (outcome != Outcome::Written)
            qCDebug(lcAskpassReply, "No askpass reply written to %s (outcome %d)", Log::privateUtf8(fifoPath).constData(),
                    static_cast<int>(outcome));
        if (finished)
            finished(outcome);
    });
}

} // namespace SandboxAskpassReply
