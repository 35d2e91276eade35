#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <mutex>

class Clock;
class SerialQueue;

// Writes the data lines of an upload into a session's pseudo-terminal on the background queue
// "com.quillora.pty-writer", at most 1,024 bytes per write, waiting (100 ms at a time) while
// the terminal takes no more, so the main thread never waits for a slow remote peer.
//
// A stop takes effect within one chunk or 100 ms of waiting; a stop that asks for the tail
// writes it first (each wait for room up to 1 s), so that the receiving side ends cleanly.
//
// Reports come from the writer's queue: progress with the bytes written so far, at most once
// per 0.1 s, always including the first chunk and a final report of the whole count; then
// completion exactly once: true when all of the data was written, false when the writer
// stopped or the terminal failed (an error, or the far side hung up).
//
// The writer works on its own duplicate of the descriptor, so a terminal closed meanwhile (and
// its number reused by another file) never receives the rest of the data. One writer serves
// one upload: its stop flags are only ever set. Keep it in a shared_ptr: a queued write holds
// it until it has ended.
class PTYDataWriter : public std::enable_shared_from_this<PTYDataWriter> {
public:
    using Progress = std::function<void(qint64 bytesWritten)>;
    using Completion = std::function<void(bool success)>;

    static constexpr qsizetype chunkSize = 1024;
    static constexpr int waitSliceMs = 100;
    static constexpr int tailWaitMs = 1000;
    static constexpr qint64 progressIntervalMs = 100;

    // Duplicates `fileDescriptor` (a negative one makes every write fail at once). `clock`
    // paces the progress reports; it must outlive the writer.
    static std::shared_ptr<PTYDataWriter> create(int fileDescriptor, const Clock& clock);
    static std::shared_ptr<PTYDataWriter> create(int fileDescriptor);
    ~PTYDataWriter();
    PTYDataWriter(const PTYDataWriter&) = delete;
    PTYDataWriter& operator=(const PTYDataWriter&) = delete;

    // Queues the write of `data`; `tail` is written only when a stop asks for it.
    void write(const QByteArray& data, const QByteArray& tail, Progress progress, Completion completion);

    // Asks the writer to stop, and to write the tail first when `sendingTail`. Any thread.
    void stop(bool sendingTail);

    // The queue every writer runs on.
    static SerialQueue& queue();

private:
    PTYDataWriter(int fileDescriptor, const Clock& clock) : m_fd(fileDescriptor), m_clock(clock) {}

    void run(const QByteArray& data, const QByteArray& tail, const Progress& progress, const Completion& completion);
    void writeAll(const QByteArray& bytes);
    bool stopRequested();

    int m_fd;
    const Clock& m_clock;
    std::mutex m_lock;
    bool m_stopRequested = false;
    bool m_tailRequested = false;
};

// The handle of a streamed upload: onStop(true) stops it and sends the cancellation tail,
// onStop(false) stops it without.
struct RemoteDataStream {
    std::function<void(bool sendTail)> onStop;
};
