#pragma once

#include "Platform/Pty/PseudoTerminal.h"

#include <chrono>
#include <deque>
#include <memory>

class Clock;
class ClockTimer;
class PtyReader;
class QSocketNotifier;
class QTimer;

// A child process running on a pseudo-terminal of its own.
//
// start() opens a new pseudo-terminal, sets its size and starts the program in a new session
// with the terminal as its controlling terminal and as its standard input, output and error.
// The child gets exactly the given environment, default signal dispositions, an empty signal
// mask and no descriptors beyond 0, 1 and 2; with a secret in the options, also descriptor
// secretDescriptor (3), the read end of a pipe that holds the secret.
//
// The master side is non-blocking. Output is read on a thread of its own (PtyReader) and
// handed to the owning thread in batches of at most readBatchLimit bytes, each batch one
// dataReceived; what a busy owner has not taken yet gathers meanwhile, so a fast program
// arrives in few large batches. Writes happen on the owning thread: they are queued and
// flushed whenever the terminal takes more, so write() never blocks and never reorders; while
// another writer holds the terminal they wait in the queue. The exit is seen through a pidfd;
// before `exited` is emitted the output still in the terminal is read and emitted, so a
// program's last line is never lost.
//
// terminate() sends SIGHUP (and SIGCONT, for a stopped job) to the child's process group and
// SIGKILL when it is still running after the grace period, timed by the given Clock, which
// must outlive this object. Destroying a running PtyProcess sends SIGHUP, hangs up the
// terminal and leaves a background thread that kills the group when it still runs after the
// grace period (in real time, as the clock may be gone by then) and collects the child, so no
// zombie remains. Signals reach the group only while the child is not collected yet, so its
// pid (the group's id) cannot have been reused.
//
// The object can be started again once its process has exited.
class PtyProcess final : public PseudoTerminal {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultGracePeriod{2000};
    static constexpr qsizetype readBatchLimit = 256 * 1024;

    explicit PtyProcess(QObject* parent = nullptr);
    explicit PtyProcess(Clock& clock, QObject* parent = nullptr);
    ~PtyProcess() override;

    bool start(const LaunchOptions& options, QString* error = nullptr) override;
    void write(const QByteArray& bytes) override;
    void holdWrites() override;
    void releaseWrites() override;
    void resize(int columns, int rows, int pixelWidth, int pixelHeight) override;
    void terminate() override;
    bool signalProcessGroup(int signal) override;
    void setOutputPaused(bool paused) override;
    bool isRunning() const override { return m_running; }
    int masterFd() const override { return m_masterFd; }
    pid_t pid() const override { return m_pid; }
    std::optional<int> exitStatus() const override { return m_exitStatus; }

    // Time between the SIGHUP of terminate() (or of destruction) and the SIGKILL.
    void setGracePeriod(std::chrono::milliseconds period) { m_gracePeriod = period; }
    std::chrono::milliseconds gracePeriod() const { return m_gracePeriod; }

    // Bytes given to write() that the terminal has not taken yet.
    qsizetype pendingWriteBytes() const;

    // Makes start() behave as on a kernel without pidfd_open, so the exit is found by polling
    // waitpid instead. For tests of that path only.
    static void setPidfdDisabledForTesting(bool disabled);

private:
    enum class ReadResult { LimitReached, Drained, Closed };

    ReadResult readInto(QByteArray& batch, qsizetype limit);
    void onReadable();
    void scheduleRead();
    void flushWrites();
    void onChildExited();
    void pollChild();
    void finish(int waitStatus);
    void killGroup();
    void closeDescriptors();
    void abandonRunningChild();

    std::unique_ptr<ClockTimer> m_killTimer;
    std::chrono::milliseconds m_gracePeriod = defaultGracePeriod;

    int m_masterFd = -1;
    int m_pidfd = -1;
    pid_t m_pid = 0;
    bool m_running = false;
    bool m_terminating = false;
    // Set once the poll fallback has reaped the child while its output is still being read.
    std::optional<int> m_reapedStatus;
    std::optional<int> m_exitStatus;

    std::unique_ptr<PtyReader> m_reader;
    bool m_readScheduled = false;
    bool m_outputPaused = false;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    std::unique_ptr<QTimer> m_pollTimer;

    // Writes not yet taken by the terminal, oldest first; m_headOffset bytes of the first
    // one are already written.
    std::deque<QByteArray> m_pendingWrites;
    qsizetype m_headOffset = 0;
    // Holds of another writer; while there are any, writes only queue.
    int m_writeHolds = 0;
};
