#pragma once

#include "Platform/Pty/PseudoTerminal.h"
#include "Platform/TerminalView/TerminalView.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <optional>

// A terminal view with a process behind it: the widget plus a PseudoTerminal (a PtyProcess in
// the application, a fake in tests). Output of the process goes through the dataReceived()
// hook into the emulator; everything send() passes on is written to the process; the terminal
// size (in cells and in pixels) follows the widget; the process's end is reported through
// processTerminated(), after the last of its output.
//
// Output is handed to dataReceived() in slices, and a view spends at most outputTurnBudget of
// the GUI thread on it at a time: then the event loop runs (keys, painting, the other sessions)
// before the rest, and the pseudo-terminal holds further output back until the view has caught
// up, so a program that floods its terminal with text or images slows down instead of taking
// the application from every other session. A slice grows while slices take little time and
// shrinks when one takes long, so text streams in large slices and costly output (images,
// whole-screen redraws) in small ones.
//
// A process can be started again in the same view after the previous one ended (the screen and
// history stay).
class LocalProcessTerminalView : public TerminalView {
    Q_OBJECT

public:
    explicit LocalProcessTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, QWidget* parent = nullptr);
    LocalProcessTerminalView(std::unique_ptr<PseudoTerminal> pseudoTerminal, Clock& clock, QWidget* parent = nullptr);
    ~LocalProcessTerminalView() override;

    // Starts `executable` with `arguments` (argv[1...]), the whole `environment` ("NAME=value"
    // entries), in `workingDirectory` (empty: inherited), with `argv0` as its argv[0] (empty:
    // the executable's path; "-zsh" makes a login shell). False with `error` set when it could
    // not be started.
    bool startProcess(const QString& executable, const QStringList& arguments, const QStringList& environment,
                      const QString& workingDirectory = QString(), const QString& argv0 = QString(), QString* error = nullptr);
    // Starts a process as `options` say, at the view's size (the size in `options` is ignored).
    bool startProcess(PseudoTerminal::LaunchOptions options, QString* error = nullptr);
    // Ends the process (SIGHUP to its group, then SIGKILL).
    void terminate();
    bool isProcessRunning() const { return m_pseudoTerminal->isRunning(); }
    pid_t processId() const { return m_pseudoTerminal->pid(); }
    int masterFd() const { return m_pseudoTerminal->masterFd(); }
    PseudoTerminal& pseudoTerminal() { return *m_pseudoTerminal; }

    // Writes bytes to the process directly, past the send() hook.
    void writeToProcess(const QByteArray& bytes) override;

    // Time the view's output may hold the GUI thread before other work runs, and the bounds of
    // a slice.
    static constexpr std::chrono::milliseconds outputTurnBudget{5};
    static constexpr qsizetype smallestOutputSlice = 1024;
    static constexpr qsizetype largestOutputSlice = 128 * 1024;
    // Output received and not handed to dataReceived() yet.
    qsizetype pendingOutputBytes() const { return m_pendingOutput.size() - m_pendingOffset; }

protected:
    void sizeChanged(int columns, int rows) override;
    void cellSizeChanged() override;

private:
    void connectPseudoTerminal();
    // The pseudo-terminal's size as the grid and the text area in pixels are now.
    void updatePseudoTerminalSize();
    void outputArrived(const QByteArray& bytes);
    void processExited(int waitStatus);
    void deliverOutput();

    std::unique_ptr<PseudoTerminal> m_pseudoTerminal;
    Clock& m_clock;
    QByteArray m_pendingOutput;
    qsizetype m_pendingOffset = 0;
    qsizetype m_sliceBytes = 16 * 1024;
    bool m_delivering = false;
    bool m_deliveryScheduled = false;
    bool m_outputPaused = false;
    // An exit seen while output was still waiting: reported after it.
    std::optional<int> m_pendingExit;
};
