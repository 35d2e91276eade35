#include "Services/Remote/PTYDataWriter.h"

#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Opens the other side of the pseudo-terminal whose master is `master`; -1 when it cannot.
int openSlave(int master)
{
    char path[PATH_MAX];
    if (::ptsname_r(master, path, sizeof path) != 0)
        return -1;
    return ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

// The terminal's line editing and echo flags; absent when they cannot be read.
std::optional<unsigned> lineModes(int fd)
{
    termios modes{};
    if (::tcgetattr(fd, &modes) != 0)
        return std::nullopt;
    return modes.c_lflag & (ICANON | ECHO);
}

// The parent of `pid` as /proc shows it; 0 when it cannot be read.
pid_t parentOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // The command's name comes in parentheses and may hold anything, ")" too: the fields
    // after it start after the last one.
    std::array<char, 512> text{};
    const ssize_t count = ::read(fd, text.data(), text.size() - 1);
    ::close(fd);
    if (count <= 0)
        return 0;
    const char* const nameEnd = std::strrchr(text.data(), ')');
    char state = 0;
    int parent = 0;
    if (!nameEnd || std::sscanf(nameEnd + 1, " %c %d", &state, &parent) != 2)
        return 0;
    return parent;
}

} // namespace

PTYDataWriter::PTYDataWriter(int fileDescriptor, const Clock& clock, ProcessHandle::Shared receiver)
    : m_clock(clock)
    , m_receiver(std::move(receiver))
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fileDescriptor < 0)
        return;
    m_fd = ::fcntl(fileDescriptor, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // On a master, these are the foreground group and the modes of the terminal's other side.
    m_foregroundGroup = ::tcgetpgrp(m_fd);
    m_lineModes = lineModes(m_fd);
    if (!m_receiver)
        return;
    // The exit of the receiver must wake a waiting writer, so the writer takes a descriptor of
    // its own that becomes readable then. A pid is only safe to open while the process is known
    // to exist: the handle's own check after the open rules out a pid reused in between.
    m_receiverExit = static_cast<int>(::syscall(SYS_pidfd_open, m_receiver->pid(), 0));
    if (m_receiverExit < 0 || !m_receiver->exists()) {
        closeFd(m_receiverExit);
        m_receiverGone = true;
        return;
    }
    m_slave = openSlave(m_fd);

    // The shell the receiver was started from, when both are in the terminal's session. The
    // handle is taken while the receiver is known to exist, which keeps its parent's id from
    // being reused, and checked against the receiver's parent once more.
    const pid_t session = ::tcgetsid(m_fd);
    const pid_t parent = parentOf(m_receiver->pid());
    if (session > 0 && parent > 1 && parent != ::getpid() && ::getsid(m_receiver->pid()) == session
        && ::getsid(parent) == session) {
        ProcessHandle::Shared handle = ProcessHandle::open(parent);
        if (handle && parentOf(m_receiver->pid()) == parent)
            m_nextReader = std::move(handle);
    }
}

std::shared_ptr<PTYDataWriter> PTYDataWriter::create(int fileDescriptor, const Clock& clock, ProcessHandle::Shared receiver)
{
    return std::shared_ptr<PTYDataWriter>(new PTYDataWriter(fileDescriptor, clock, std::move(receiver)));
}

std::shared_ptr<PTYDataWriter> PTYDataWriter::create(int fileDescriptor, ProcessHandle::Shared receiver)
{
    return create(fileDescriptor, Clock::system(), std::move(receiver));
}

PTYDataWriter::~PTYDataWriter()
{
    releaseNextReader();
    closeFd(m_slave);
    closeFd(m_receiverExit);
    closeFd(m_wake);
    closeFd(m_fd);
}

SerialQueue& PTYDataWriter::queue()
{
    // Never destroyed: at exit a running upload must not hold the process back.
    static SerialQueue* const writerQueue = new SerialQueue(QStringLiteral("com.quillora.pty-writer"));
    return *writerQueue;
}

void PTYDataWriter::write(const QByteArray& data, const QByteArray& tail, Progress progress, Completion completion)
{
    queue().async([self = shared_from_this(), data, tail, progress = std::move(progress),
                   completion = std::move(completion)] { self->run(data, tail, progress, completion); });
}

void PTYDataWriter::stop(bool sendingTail)
{
    {
        const std::lock_guard guard(m_lock);
        m_stopRequested = true;
        m_tailRequested = sendingTail;
    }
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

bool PTYDataWriter::stopRequested()
{
    const std::lock_guard guard(m_lock);
    return m_stopRequested;
}

bool PTYDataWriter::readerHoldsTerminal()
{
    if (m_receiverGone)
        return false;
    if (m_receiverExit >= 0) {
        pollfd exited{m_receiverExit, POLLIN, 0};
        if (::poll(&exited, 1, 0) > 0) {
            m_receiverGone = true;
            return false;
        }
    }
    // Another job in the foreground (the shell, once the client has ended or was stopped)
    // would read what comes next.
    if (m_foregroundGroup > 0 && ::tcgetpgrp(m_fd) != m_foregroundGroup) {
        m_receiverGone = true;
        return false;
    }
    if (m_lineModes && lineModes(m_fd) != m_lineModes) {
        m_receiverGone = true;
        return false;
    }
    return true;
}

int PTYDataWriter::unreadBytes() const
{
    if (m_slave < 0)
        return -1;
    // What was just written may still wait in the kernel's queue in front of the line
    // discipline, where the count does not see it; a poll of this side moves it along first.
    pollfd readable{m_slave, POLLIN, 0};
    ::poll(&readable, 1, 0);
    int unread = 0;
    if (::ioctl(m_slave, FIONREAD, &unread) != 0)
        return -1;
    return unread;
}

void PTYDataWriter::waitForWake(int microseconds)
{
    std::array<pollfd, 2> wakes{{{m_wake, POLLIN, 0}, {m_receiverExit, POLLIN, 0}}};
    const timespec timeout{0, microseconds * 1000L};
    ::ppoll(wakes.data(), m_receiverExit >= 0 ? 2 : 1, &timeout, nullptr);
}

void PTYDataWriter::discardUnread()
{
    if (m_fd < 0)
        return;
    // On a master, an output flush drops what its other side has not read yet. The flush on
    // that side itself also reaches the line discipline's buffer on every kernel.
    ::tcflush(m_fd, TCOFLUSH);
    int slave = m_slave >= 0 ? m_slave : openSlave(m_fd);
    if (slave >= 0)
        ::tcflush(slave, TCIFLUSH);
    if (slave != m_slave)
        closeFd(slave);
}

void PTYDataWriter::holdNextReader()
{
    if (m_nextReader && !m_isHoldingNextReader)
        m_isHoldingNextReader = m_nextReader->sendSignal(SIGSTOP);
}

void PTYDataWriter::releaseNextReader()
{
    if (!m_isHoldingNextReader)
        return;
    m_isHoldingNextReader = false;
    m_nextReader->sendSignal(SIGCONT);
}

bool PTYDataWriter::awaitReadByReceiver(bool stoppable, int limitMs)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!readerHoldsTerminal()) {
            discardUnread();
            return false;
        }
        if (unreadBytes() <= 0)
            return true;
        if (stoppable && stopRequested())
            return false;
        if (limitMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limitMs)) {
            discardUnread();
            return false;
        }
        waitForWake(pacingSliceUs);
    }
}

void PTYDataWriter::run(const QByteArray& data, const QByteArray& tail, const Progress& progress,
                        const Completion& completion)
{
    const auto report = [&](qint64 written) {
        if (progress)
            progress(written);
    };
    // Whatever way the writer ends, the shell held back goes on only after it: by then the
    // terminal holds nothing of the data that the receiver has not taken.
    const auto finish = [&](bool success) {
        releaseNextReader();
        if (completion)
            completion(success);
    };
    // The reader is gone: nothing more, and nothing it left unread, reaches the terminal.
    const auto abandon = [&] {
        discardUnread();
        finish(false);
    };
    const qsizetype count = data.size();
    if (count == 0) {
        report(0);
        finish(true);
        return;
    }
    holdNextReader();
    // The distant past: the first chunk is always reported.
    qint64 lastProgress = std::numeric_limits<qint64>::min() / 2;
    qsizetype offset = 0;
    for (;;) {
        {
            std::unique_lock guard(m_lock);
            if (m_stopRequested) {
                const bool sendTail = m_tailRequested;
                guard.unlock();
                // The tail only reaches a decoder that still reads; a stop because the
                // connection ended leaves nothing behind for the shell that reads next.
                const bool holds = m_fd >= 0 && readerHoldsTerminal();
                if (holds) {
                    if (sendTail)
                        writeAll(tail);
                    awaitReadByReceiver(false, tailWaitMs);
                } else {
                    discardUnread();
                }
                finish(false);
                return;
            }
        }
        if (m_fd < 0) {
            finish(false);
            return;
        }
        if (!readerHoldsTerminal()) {
            abandon();
            return;
        }
        if (offset >= count) {
            // Done once the receiver has taken the last byte; a stop or the receiver's end
            // that comes first is handled above.
            if (awaitReadByReceiver(true, -1)) {
                finish(true);
                return;
            }
            continue;
        }
        // With a receiver, the writer writes only into a terminal the receiver has emptied, up
        // to unreadLimit at once, and moves the bytes on to the line discipline right away: the
        // kernel echoes a byte as it moves it there, so bytes left waiting in front of it would
        // be echoed on the local screen were the client to turn echo back on just then.
        const qsizetype end = std::min(offset + (m_slave >= 0 ? qsizetype(unreadLimit) : chunkSize), count);
        qsizetype written = 0;
        // Wait for room and write; a stop seen while waiting writes nothing more.
        for (;;) {
            if (stopRequested())
                break;
            if (!readerHoldsTerminal()) {
                abandon();
                return;
            }
            if (unreadBytes() > 0) {
                waitForWake(pacingSliceUs);
                continue;
            }
            std::array<pollfd, 3> ready{{{m_fd, POLLOUT, 0}, {m_wake, POLLIN, 0}, {m_receiverExit, POLLIN, 0}}};
            const int count = ::poll(ready.data(), m_receiverExit >= 0 ? 3 : 2, waitSliceMs);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                finish(false);
                return;
            }
            if (count == 0 || !(ready[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)))
                continue; // a time-out or a wake: the checks above come first
            if (ready[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                finish(false);
                return;
            }
            const ssize_t n = ::write(m_fd, data.constData() + offset, static_cast<size_t>(end - offset));
            if (n >= 0) {
                written = n;
                unreadBytes();
                break;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            finish(false);
            return;
        }
        offset += written;
        const qint64 now = m_clock.monotonicMilliseconds();
        if (now - lastProgress >= progressIntervalMs) {
            lastProgress = now;
            report(offset);
        }
        if (offset >= count)
            report(offset);
    }
}

void PTYDataWriter::writeAll(const QByteArray& bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        pollfd writable{m_fd, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, tailWaitMs);
        if (ready == 0)
            return;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!readerHoldsTerminal()) {
            discardUnread();
            return;
        }
        const ssize_t n = ::write(m_fd, bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset));
        if (n >= 0) {
            offset += n;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;
    }
}
