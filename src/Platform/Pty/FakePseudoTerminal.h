#pragma once

#include "Platform/Pty/PseudoTerminal.h"

#include <QList>
#include <QSize>

// A pseudo-terminal for tests: records what its user asks of it and lets the test play the
// process's side (output and exit). It starts no process.
//
// start() succeeds unless failNextStart() was called; the fake then runs with pid() and
// masterFd() as set by the test (4242 and -1 unless changed) until playExit().
class FakePseudoTerminal final : public PseudoTerminal {
    Q_OBJECT

public:
    using PseudoTerminal::PseudoTerminal;

    bool start(const LaunchOptions& options, QString* error = nullptr) override;
    void write(const QByteArray& bytes) override;
    void holdWrites() override { ++m_writeHolds; }
    void releaseWrites() override { --m_writeHolds; }
    void resize(int columns, int rows, int pixelWidth, int pixelHeight) override;
    void terminate() override;
    bool signalProcessGroup(int signal) override;
    bool isRunning() const override { return m_running; }
    int masterFd() const override { return m_running ? m_masterFd : -1; }
    pid_t pid() const override { return m_started ? m_pid : 0; }
    std::optional<int> exitStatus() const override { return m_exitStatus; }
    void setOutputPaused(bool paused) override { m_outputPaused = paused; }

    // Emits `bytes` as output of the process (even while paused: the test plays the pty).
    void playOutput(const QByteArray& bytes);
    // Whether the view asked for output to be held back.
    bool isOutputPaused() const { return m_outputPaused; }
    // Ends the process with the raw wait status (0 for "exit 0", 3 << 8 for "exit 3").
    void playExit(int waitStatus);
    // The next start() fails with `error`.
    void failNextStart(const QString& error);
    void setPid(pid_t pid) { m_pid = pid; }
    void setMasterFd(int fd) { m_masterFd = fd; }

    int startCount() const { return m_startCount; }
    // The options of the last start(), the bytes for the secret's descriptor included.
    const LaunchOptions& lastLaunch() const { return m_lastLaunch; }
    // Every write() in order, and the same bytes joined.
    const QList<QByteArray>& writes() const { return m_writes; }
    QByteArray written() const;
    // Holds not released yet (writes are recorded all the same).
    int writeHolds() const { return m_writeHolds; }
    void clearWrites() { m_writes.clear(); }
    // Every resize() as (columns, rows), in order; the start size is not included.
    const QList<QSize>& resizes() const { return m_resizes; }
    // The size of the last start() or resize(), in cells and in pixels.
    QSize size() const { return m_size; }
    QSize pixelSize() const { return m_pixelSize; }
    int terminateCount() const { return m_terminateCount; }
    const QList<int>& groupSignals() const { return m_groupSignals; }

private:
    bool m_running = false;
    bool m_started = false;
    bool m_outputPaused = false;
    pid_t m_pid = 4242;
    int m_masterFd = -1;
    std::optional<int> m_exitStatus;
    std::optional<QString> m_startFailure;
    int m_startCount = 0;
    LaunchOptions m_lastLaunch;
    QList<QByteArray> m_writes;
    QList<QSize> m_resizes;
    QSize m_size;
    QSize m_pixelSize;
    int m_terminateCount = 0;
    int m_writeHolds = 0;
    QList<int> m_groupSignals;
};
