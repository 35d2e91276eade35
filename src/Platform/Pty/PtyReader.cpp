#include "Platform/Pty/PtyReader.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// One read asks for this much; a pseudo-terminal hands out at most a few KiB at a time.
constexpr qsizetype chunkSize = 64 * 1024;

} // namespace

PtyReader::PtyReader(int fd, std::function<void()> wake)
    : m_fd(fd)
    , m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_wake(std::move(wake))
{
    m_thread = std::thread([this] { run(); });
}

PtyReader::~PtyReader()
{
    stop();
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

void PtyReader::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_roomAvailable.notify_all();
    if (m_stopFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
}

QByteArray PtyReader::take(qsizetype limit)
{
    QByteArray taken;
    {
        std::lock_guard lock(m_mutex);
        const qsizetype available = m_buffer.size() - m_head;
        if (available <= limit && m_head == 0) {
            taken.swap(m_buffer);
        } else {
            taken = m_buffer.mid(m_head, std::min(limit, available));
            m_head += taken.size();
            if (m_head == m_buffer.size()) {
                m_buffer.clear();
                m_head = 0;
            }
        }
        // With bytes left the owner comes back for them by itself; otherwise whatever arrives
        // next earns a new wake-up.
        m_wakePending = m_buffer.size() > m_head;
    }
    m_roomAvailable.notify_all();
    return taken;
}

bool PtyReader::hasData() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.size() > m_head;
}

qsizetype PtyReader::bufferedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_buffer.size() - m_head;
}

bool PtyReader::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void PtyReader::notifyOwner()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = !m_wakePending && m_buffer.size() > m_head;
        m_wakePending = m_wakePending || wake;
    }
    if (wake)
        m_wake();
}

void PtyReader::run()
{
    // Named for tools that list threads (top -H, perf, /proc): at most 15 characters.
    pthread_setname_np(pthread_self(), "pty-reader");
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    // Bytes came since the owner was last woken: it is woken once a batch has gathered, or as
    // soon as the program pauses. While output streams, the owner then wakes once per batch
    // rather than once per read (a pseudo-terminal hands out 4 KiB at a time), which costs a
    // streaming program's output at most `streamingWakeDelay` of latency.
    bool owed = false;
    // Nothing came for a while before this read: the bytes are an answer to the user (an echo,
    // a prompt) or the start of a stream, and the owner is woken for them at once. Only the
    // reads that follow within streamingWakeDelay are gathered into batches.
    bool idle = true;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_roomAvailable.wait(lock, [this] { return m_stopping || m_buffer.size() - m_head < bufferLimit; });
            if (m_stopping)
                return;
        }
        // The descriptor does not block: read first and wait only when nothing is there, so a
        // steady stream costs one system call per read.
        const ssize_t count = ::read(m_fd, chunk.data(), static_cast<size_t>(chunk.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count > 0) {
            qsizetype buffered = 0;
            {
                std::lock_guard lock(m_mutex);
                // The owner takes the buffer away whole. Once a second read joins the first (a
                // stream, not an echo), the buffer is given room for a batch at once rather than
                // growing read by read, each step a copy of what is there and new pages for the
                // kernel to clear.
                if (!m_buffer.isEmpty() && m_buffer.capacity() - m_buffer.size() < count)
                    m_buffer.reserve(std::max(2 * (m_buffer.size() + count), 2 * wakeBatch));
                m_buffer.append(chunk.constData(), count);
                buffered = m_buffer.size() - m_head;
            }
            owed = true;
            if (buffered >= wakeBatch || idle) {
                notifyOwner();
                owed = false;
            }
            idle = false;
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
            const nfds_t watching = m_stopFd >= 0 ? 2 : 1;
            int ready = 0;
            if (owed) {
                // More may be on its way: a short wait, then the owner gets what there is.
                const timespec delay{0, streamingWakeDelay.count() * 1000};
                ready = ::ppoll(watched, watching, &delay, nullptr);
                if (ready == 0) {
                    notifyOwner();
                    owed = false;
                    idle = true;
                    continue;
                }
            } else {
                // Without an eventfd, stop() is noticed within a poll period.
                ready = ::poll(watched, watching, m_stopFd >= 0 ? -1 : 50);
                idle = true;
            }
            if (ready < 0 && errno != EINTR)
                break;
            if (ready > 0 && watched[1].revents)
                return;
            continue;
        }
        // End of file or EIO: every descriptor of the slave side is closed.
        break;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        wake = !m_wakePending;
        m_wakePending = true;
    }
    if (wake)
        m_wake();
}
