#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

// Writing an askpass answer into the FIFO that the askpass script waits on.
//
// The FIFO's name comes from the terminal stream, so the write is guarded: the folder must be a
// real folder of this user that nobody else may enter, the entry a FIFO that is not a symbolic
// link, and the opened descriptor a FIFO owned by this user. The open never blocks (a FIFO
// without a reader fails at once) and the write waits at most `timeout` for a slow reader, so
// a stale or hostile request can neither write into another file nor hold a thread forever.
namespace SandboxAskpassReply {

enum class Outcome {
    Written,          // the whole line was written
    FolderNotPrivate, // the folder is missing, a link, someone else's or open to others
    Missing,          // no such entry in the folder
    NotAFifo,         // a regular file, folder, link or device
    NotOwnedByUser,   // a FIFO of another user
    NoReader,         // nobody has the FIFO open for reading
    TimedOut,         // the reader did not take the whole line in time
    Failed,           // any other error (the reader went away, for one)
};

constexpr std::chrono::milliseconds defaultTimeout{10000};

// Writes `line` into the FIFO `name` in `folder`, on the calling thread.
Outcome write(const QString& folder, const QString& name, const QByteArray& line,
              std::chrono::milliseconds timeout = defaultTimeout);

// write() with the path split into folder and name.
Outcome write(const QString& fifoPath, const QByteArray& line, std::chrono::milliseconds timeout = defaultTimeout);

// Runs write() on a thread of the global pool and returns at once. `finished`, when given,
// runs on that thread with the outcome.
void writeInBackground(const QString& fifoPath, const QByteArray& line,
                       std::function<void(Outcome)> finished = {},
                       std::chrono::milliseconds timeout = defaultTimeout);

} // namespace SandboxAskpassReply
