#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// A child process running on a pseudo-terminal: the seam between a terminal view and the
// process behind it. PtyProcess is the real one; FakePseudoTerminal records writes and lets
// tests play output and exits.
//
// All signals are emitted on the thread that owns the object (the main thread).
class PseudoTerminal : public QObject {
    Q_OBJECT

public:
    // The descriptor on which a child finds `LaunchOptions::secretForDescriptor`.
    static constexpr int secretDescriptor = 3;
    // The most bytes a secret may have: what an empty pipe always takes at once.
    static constexpr qsizetype secretSizeLimit = 4096;

    struct LaunchOptions {
        QString executable;          // absolute path of the program
        QStringList arguments;       // argv[1...]
        QStringList environment;     // the whole environment, "NAME=value" entries
        QString workingDirectory;    // empty: inherit
        QString argv0;               // empty: the executable's path
        int columns = 80;
        int rows = 24;
        // The text area in pixels (0: not known), which image tools read to size their images.
        int pixelWidth = 0;
        int pixelHeight = 0;
        // Not empty: the child can read these bytes, then end of file, from the read end of a
        // pipe open as descriptor `secretDescriptor`. Unlike the environment, which stays
        // readable in /proc/<pid>/environ for the process's whole life, a pipe is emptied by
        // the one read that takes its bytes. At most secretSizeLimit bytes.
        QByteArray secretForDescriptor;
    };

    using QObject::QObject;
    ~PseudoTerminal() override = default;

    // Starts the process. Returns false with `error` set when it could not be started.
    virtual bool start(const LaunchOptions& options, QString* error = nullptr) = 0;

    // Queues bytes for the process; they are written in order, without blocking the caller.
    virtual void write(const QByteArray& bytes) = 0;

    // While another writer has the terminal to itself (an upload streamed into it from another
    // thread), write() only queues, so the bytes of the two never mix; the queue is written
    // once every hold is released. Holds nest: each holdWrites() is ended by one releaseWrites().
    virtual void holdWrites() = 0;
    virtual void releaseWrites() = 0;

    // Changes the terminal's size, in cells and in pixels of the text area (the kernel then
    // signals the foreground group).
    virtual void resize(int columns, int rows, int pixelWidth, int pixelHeight) = 0;

    // Ends the process: SIGHUP to its process group, SIGKILL after a grace period.
    virtual void terminate() = 0;

    // Sends `signal` to the child's process group (SIGINT, SIGQUIT and SIGWINCH for a shell
    // without job control). Only while the child has not been reaped, so the group id can
    // never belong to a process that reused it. Returns whether the signal was sent.
    virtual bool signalProcessGroup(int signal) = 0;

    virtual bool isRunning() const = 0;

    // The pseudo-terminal's master side, -1 when not running.
    virtual int masterFd() const = 0;

    // The child's process id, 0 before start.
    virtual pid_t pid() const = 0;

    // The raw wait status once the process has exited.
    virtual std::optional<int> exitStatus() const = 0;

    // While paused, no dataReceived is emitted: what the process writes meanwhile waits (and a
    // process that writes more than the pseudo-terminal holds waits too, as for a slow reader).
    // Resuming delivers what waited. The output that is read when the process ends is still
    // delivered, before `exited`. By default output is never held back.
    virtual void setOutputPaused(bool paused) { Q_UNUSED(paused) }

Q_SIGNALS:
    // A batch of output read from the process.
    void dataReceived(const QByteArray& bytes);
    // The process ended; `waitStatus` is the raw status as waitpid() reports it.
    void exited(int waitStatus);
};
