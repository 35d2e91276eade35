#include "Services/Remote/PTYDataWriter.h"

#include "Platform/SerialQueue.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long one wait for the terminal lasts before the stop request is looked at again.
constexpr int waitSliceMs = 100;
// Waits without progress after which a write that cannot be stopped (the tail) gives up, so a
// peer that reads nothing more cannot hold the queue for ever.
constexpr int unstoppableWaitLimit = 50;

} // namespace

std::shared_ptr<PTYDataWriter> PTYDataWriter::create(int fileDescriptor)
{
    const int duplicate = fileDescriptor < 0 ? -1 : ::fcntl(fileDescriptor, F_DUPFD_CLOEXEC, 0);
    return std::shared_ptr<PTYDataWriter>(new PTYDataWriter(duplicate));
}

PTYDataWriter::~PTYDataWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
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

void PTYDataWriter::requestStop(bool writeTail)
{
    const std::lock_guard guard(m_lock);
    m_stopRequested = true;
    m_tailRequested = writeTail;
}

bool PTYDataWriter::stopRequested()
{
    const std::lock_guard guard(m_lock);
    return m_stopRequested;
}

PTYDataWriter::Outcome PTYDataWriter::writeAll(const QByteArray& bytes, bool stoppable, const Progress& progress,
                                               qint64& written)
{
    if (m_fd < 0)
        return Outcome::Failed;
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        if (stoppable && stopRequested())
            return Outcome::Stopped;
        const qsizetype length = std::min(chunkSize, bytes.size() - offset);
        qsizetype done = 0;
        int idleWaits = 0;
        while (done < length) {
            const ssize_t n = ::write(m_fd, bytes.constData() + offset + done, static_cast<size_t>(length - done));
            if (n > 0) {
                done += n;
                idleWaits = 0;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return Outcome::Failed;
            // The terminal is full: wait for room, looking at the stop request now and then.
            pollfd waiting{m_fd, POLLOUT, 0};
            const int ready = ::poll(&waiting, 1, waitSliceMs);
            if (ready < 0 && errno != EINTR)
                return Outcome::Failed;
            if (ready > 0 && (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)))
                return Outcome::Failed;
            if (stoppable && stopRequested())
                return Outcome::Stopped;
            if (!stoppable && ready == 0 && ++idleWaits >= unstoppableWaitLimit)
                return Outcome::Failed;
        }
        offset += length;
        written += length;
        if (progress)
            progress(written);
    }
    return Outcome::Written;
}

void PTYDataWriter::run(const QByteArray& data, const QByteArray& tail, const Progress& progress,
                        const Completion& completion)
{
    qint64 written = 0;
    const Outcome outcome = writeAll(data, true, progress, written);
    if (outcome == Outcome::Stopped) {
        bool writeTail = false;
        {
            const std::lock_guard guard(m_lock);
            writeTail = m_tailRequested;
        }
        if (writeTail && !tail.isEmpty()) {
            qint64 tailWritten = 0;
            writeAll(tail, false, {}, tailWritten);
        }
    }
    if (completion)
        completion(outcome == Outcome::Written);
}
