#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Reads a pseudo-terminal's master side on a thread of its own, so a program's output is
// taken from the kernel while the owning thread parses and paints what came before.
//
// Bytes gather in a buffer until the owner take()s them; `wake` runs on the reader thread
// when there are bytes the owner has not been told of and either they are the first after a
// pause (an echo, a prompt: woken at once), a batch has gathered or the program paused (or the
// terminal closed), so while output streams the owner is woken once per batch, not once per
// read. An owner that leaves bytes behind in take() comes back for them without a wake-up.
// When the buffer holds bufferLimit bytes the thread stops reading until the owner catches up,
// so a fast program is slowed to the owner's pace rather than filling memory.
//
// The descriptor stays the owner's and must be non-blocking: the reader neither closes it nor
// reads it after stop().
class PtyReader {
public:
    static constexpr qsizetype bufferLimit = 4 * 1024 * 1024;
    // While bytes keep coming, the owner is woken when this many have gathered, or when none
    // came for streamingWakeDelay.
    static constexpr qsizetype wakeBatch = 64 * 1024;
    static constexpr std::chrono::microseconds streamingWakeDelay{500};

    PtyReader(int fd, std::function<void()> wake);
    ~PtyReader();

    PtyReader(const PtyReader&) = delete;
    PtyReader& operator=(const PtyReader&) = delete;

    // At most `limit` buffered bytes, oldest first.
    QByteArray take(qsizetype limit);
    // Whether bytes are waiting, and how many.
    bool hasData() const;
    qsizetype bufferedBytes() const;
    // The terminal was closed on its other side (or failed): nothing more will come.
    bool isClosed() const;
    // Ends the thread and waits for it. Bytes already read stay available to take().
    void stop();

private:
    void run();
    // Wakes the owner when it has bytes to take and has not been told yet.
    void notifyOwner();

    const int m_fd;
    int m_stopFd = -1;
    std::function<void()> m_wake;

    mutable std::mutex m_mutex;
    std::condition_variable m_roomAvailable;
    QByteArray m_buffer;
    qsizetype m_head = 0; // bytes of m_buffer already taken
    bool m_wakePending = false;
    bool m_closed = false;
    bool m_stopping = false;

    std::thread m_thread;
};
