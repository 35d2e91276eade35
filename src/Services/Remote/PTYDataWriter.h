#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <mutex>

class SerialQueue;

// Streams upload data into a pseudo-terminal on the background queue "com.quillora.pty-writer",
// in chunks, so the main thread never waits for a slow remote peer.
//
// The writer works on its own duplicate of the descriptor, so a terminal closed meanwhile (and
// its number reused by another file) can never receive the rest of the data. Writing waits
// while the terminal takes no more (the kernel's buffer paces the upload to the peer) and
// looks at the stop request between chunks and while it waits.
//
// Reports come from the writer's queue: progress after each chunk with the bytes written so
// far, then completion exactly once: true when all data was written, false when the writer
// stopped (after writing the tail when one was requested) or the terminal failed.
//
// Keep the writer in a shared_ptr: a queued write holds it until it has finished.
class PTYDataWriter : public std::enable_shared_from_this<PTYDataWriter> {
public:
    using Progress = std::function<void(qint64 bytesWritten)>;
    using Completion = std::function<void(bool success)>;

    static constexpr qsizetype chunkSize = 8192;

    // Duplicates `fileDescriptor` (a negative one makes every write fail at once).
    static std::shared_ptr<PTYDataWriter> create(int fileDescriptor);
    ~PTYDataWriter();
    PTYDataWriter(const PTYDataWriter&) = delete;
    PTYDataWriter& operator=(const PTYDataWriter&) = delete;

    // Queues the write of `data`; `tail` is written only when a stop asks for it.
    void write(const QByteArray& data, const QByteArray& tail, Progress progress, Completion completion);

    // Asks the writer to stop at its next chunk and, when `writeTail`, to write the tail then.
    // Any thread.
    void requestStop(bool writeTail);

    // The queue every writer runs on.
    static SerialQueue& queue();

private:
    explicit PTYDataWriter(int fileDescriptor) : m_fd(fileDescriptor) {}

    enum class Outcome { Written, Stopped, Failed };
    // Writes all of `bytes`; with `stoppable` it gives up when a stop is requested.
    Outcome writeAll(const QByteArray& bytes, bool stoppable, const Progress& progress, qint64& written);
    void run(const QByteArray& data, const QByteArray& tail, const Progress& progress, const Completion& completion);
    bool stopRequested();

    int m_fd;
    std::mutex m_lock;
    bool m_stopRequested = false;
    bool m_tailRequested = false;
};

// The handle of a streamed upload: onStop(true) stops it and sends the cancellation tail,
// onStop(false) stops it without.
struct RemoteDataStream {
    std::function<void(bool sendTail)> onStop;
};
