#include "Services/Remote/PTYDataWriter.h"

#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

std::shared_ptr<PTYDataWriter> PTYDataWriter::create(int fileDescriptor, const Clock& clock)
{
    const int duplicate = fileDescriptor < 0 ? -1 : ::fcntl(fileDescriptor, F_DUPFD_CLOEXEC, 0);
    return std::shared_ptr<PTYDataWriter>(new PTYDataWriter(duplicate, clock));
}

std::shared_ptr<PTYDataWriter> PTYDataWriter::create(int fileDescriptor)
{
    return create(fileDescriptor, Clock::system());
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

void PTYDataWriter::stop(bool sendingTail)
{
    const std::lock_guard guard(m_lock);
    m_stopRequested = true;
    m_tailRequested = sendingTail;
}

bool PTYDataWriter::stopRequested()
{
    const std::lock_guard guard(m_lock);
    return m_stopRequested;
}

void PTYDataWriter::run(const QByteArray& data, const QByteArray& tail, const Progress& progress,
                        const Completion& completion)
{
    const auto report = [&](qint64 written) {
        if (progress)
            progress(written);
    };
    const auto finish = [&](bool success) {
        if (completion)
            completion(success);
    };
    const qsizetype count = data.size();
    if (count == 0) {
        report(0);
        finish(true);
        return;
    }
    // The distant past: the first chunk is always reported.
    qint64 lastProgress = std::numeric_limits<qint64>::min() / 2;
    qsizetype offset = 0;
    for (;;) {
        {
            std::unique_lock guard(m_lock);
            if (m_stopRequested) {
                const bool sendTail = m_tailRequested;
                guard.unlock();
                if (sendTail)
                    writeAll(tail);
                finish(false);
                return;
            }
        }
        if (m_fd < 0) {
            finish(false);
            return;
        }
        const qsizetype end = std::min(offset + chunkSize, count);
        qsizetype written = 0;
        // Wait for room and write; a stop seen while waiting writes nothing more.
        for (;;) {
            if (stopRequested())
                break;
            pollfd writable{m_fd, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, waitSliceMs);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                finish(false);
                return;
            }
            if (ready == 0)
                continue;
            if (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                finish(false);
                return;
            }
            const ssize_t n = ::write(m_fd, data.constData() + offset, static_cast<size_t>(end - offset));
            if (n >= 0) {
                written = n;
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
        if (offset >= count) {
            report(offset);
            finish(true);
            return;
        }
    }
}

void PTYDataWriter::writeAll(const QByteArray& bytes)
{
    if (m_fd < 0)
        return;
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
        const ssize_t n = ::write(m_fd, bytes.constData() + offset, static_cast<size_t>(bytes.size() - offset));
        if (n >= 0) {
            offset += n;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;
    }
}
