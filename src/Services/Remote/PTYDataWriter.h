#pragma once

#include "Platform/ProcessHandle.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/types.h>

class Clock;
class SerialQueue;

// Writes the data lines of an upload into a session's pseudo-terminal on the background queue
// "com.quillora.pty-writer", at most 1,024 bytes per write (unreadLimit with a receiver, see
// below), waiting (100 ms at a time) while
// the terminal takes no more, so the main thread never waits for a slow remote peer.
//
// A stop takes effect at once: it wakes a writer that waits for the terminal. A stop that asks
// for the tail writes it first (each wait for room up to 1 s), so that the receiving side ends
// cleanly.
//
// The data is meant for one reader only: the terminal's foreground job when the writer was
// made and, when given, the receiver process in it (the ssh client that carries the bytes to
// the remote decoder). Before every chunk, and whenever it wakes while waiting, the writer
// checks that this reader still holds the terminal: the receiver has not exited (its exit
// wakes the writer at once), the foreground process group is still the same, and the
// terminal still reads and echoes as it did (a client that ends gives the terminal back its
// line editing and echo just before it exits, and what arrives after that would be echoed on
// the local screen and read by the shell). When that no
// longer holds, the writer stops for good, never writes the tail, and discards whatever the
// terminal still holds unread, so no byte of the data reaches whoever reads the terminal next
// (the local shell, once the ssh client is gone). With a receiver it also writes only once the
// receiver has read everything before, at most unreadLimit bytes, waiting pacingSliceUs at a
// time while the receiver catches up, so little is ever in flight; and it moves what it wrote
// on to the line discipline at once, where a client that turns echo back on no longer makes
// the kernel echo it.
//
// Discarding alone would race with that next reader: the shell waiting for the client wakes
// when the client exits, at the same moment as the writer, and may read the bytes the client
// left before the writer has dropped them. So while it writes, the writer keeps the
// receiver's parent stopped when that parent belongs to the terminal's session (the shell the
// client was started from, which only waits for it meanwhile), and lets it go on only once
// nothing of the data is left unread: after the receiver took the last byte, or after the
// rest was discarded. A receiver that is itself stopped and never reads again is waited for
// until a stop; the tail of a stop is waited for at most tailWaitMs.
//
// Reports come from the writer's queue: progress with the bytes written so far, at most once
// per 0.1 s, always including the first chunk and a final report of the whole count; then
// completion exactly once: true when all of the data was written, false when the writer
// stopped, lost its reader or the terminal failed (an error, or the far side hung up).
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
    // What may wait unread in the terminal while a receiver is known: a little below the line
    // discipline's own buffer (4,095 bytes), so the data sits there and not in the kernel's
    // larger queue in front of it.
    static constexpr int unreadLimit = 3072;
    static constexpr int pacingSliceUs = 250;

    // Duplicates `fileDescriptor` (a negative one makes every write fail at once) and notes the
    // terminal's foreground process group. `receiver`, when given, is the process that reads
    // the data from the terminal. `clock` paces the progress reports; it must outlive the
    // writer.
    static std::shared_ptr<PTYDataWriter> create(int fileDescriptor, const Clock& clock,
                                                 ProcessHandle::Shared receiver = {});
    static std::shared_ptr<PTYDataWriter> create(int fileDescriptor, ProcessHandle::Shared receiver = {});
    ~PTYDataWriter();
    PTYDataWriter(const PTYDataWriter&) = delete;
    PTYDataWriter& operator=(const PTYDataWriter&) = delete;

    // Queues the write of `data`; `tail` is written only when a stop asks for it and the reader
    // still holds the terminal.
    void write(const QByteArray& data, const QByteArray& tail, Progress progress, Completion completion);

    // Asks the writer to stop, and to write the tail first when `sendingTail`. Any thread.
    void stop(bool sendingTail);

    // The queue every writer runs on.
    static SerialQueue& queue();

private:
    PTYDataWriter(int fileDescriptor, const Clock& clock, ProcessHandle::Shared receiver);

    void run(const QByteArray& data, const QByteArray& tail, const Progress& progress, const Completion& completion);
    void writeAll(const QByteArray& bytes);
    bool stopRequested();
    // The terminal is still held by the reader the data was meant for.
    bool readerHoldsTerminal();
    // Bytes written to the terminal that its reader has not taken yet; -1 when unknown.
    int unreadBytes() const;
    // Waits up to `microseconds` for a stop or the receiver's exit.
    void waitForWake(int microseconds);
    // Drops everything the terminal holds unread.
    void discardUnread();
    // Waits until the receiver has read everything written. False, with the rest discarded,
    // when the receiver stopped holding the terminal, a stop was asked for (when
    // `stoppable`), or `limitMs` passed (when not negative).
    bool awaitReadByReceiver(bool stoppable, int limitMs);
    // Stops the shell that would read the terminal after the receiver, and lets it go on.
    void holdNextReader();
    void releaseNextReader();

    int m_fd = -1;
    const Clock& m_clock;
    ProcessHandle::Shared m_receiver;
    // Readable once the receiver has exited; -1 without one.
    int m_receiverExit = -1;
    bool m_receiverGone = false;
    // The foreground process group when the writer was made; 0 or less: not checked.
    pid_t m_foregroundGroup = 0;
    // Whether the terminal edited lines and echoed when the writer was made; absent: unknown.
    std::optional<unsigned> m_lineModes;
    // The terminal's other side, open while a receiver is known (to count unread bytes).
    int m_slave = -1;
    // The receiver's parent in the terminal's session, which reads the terminal once the
    // receiver is gone; null when there is none (the receiver is the session's own program).
    ProcessHandle::Shared m_nextReader;
    bool m_isHoldingNextReader = false;
    // Written by stop() to wake a waiting writer.
    int m_wake = -1;
    std::mutex m_lock;
    bool m_stopRequested = false;
    bool m_tailRequested = false;
};

// The handle of a streamed upload: onStop(true) stops it and sends the cancellation tail,
// onStop(false) stops it without.
struct RemoteDataStream {
    std::function<void(bool sendTail)> onStop;
};
