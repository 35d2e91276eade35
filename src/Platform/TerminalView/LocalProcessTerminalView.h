#pragma once

#include "Platform/Pty/PseudoTerminal.h"
#include "Platform/TerminalView/TerminalView.h"

#include <memory>

// A terminal view with a process behind it: the widget plus a PseudoTerminal (a PtyProcess in
// the application, a fake in tests). Output of the process goes through the dataReceived()
// hook into the emulator; everything send() passes on is written to the process; the terminal
// size (in cells and in pixels) follows the widget; the process's end is reported through
// processTerminated().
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

protected:
    void sizeChanged(int columns, int rows) override;
    void cellSizeChanged() override;

private:
    void connectPseudoTerminal();
    // The pseudo-terminal's size as the grid and the text area in pixels are now.
    void updatePseudoTerminalSize();

    std::unique_ptr<PseudoTerminal> m_pseudoTerminal;
};
