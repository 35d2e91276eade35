#pragma once

#include "Platform/Pty/PtyProcess.h"

#include <QByteArray>
#include <QObject>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

class Clock;

// Runs a program on a real pseudo-terminal for end-to-end tests and waits for what it prints,
// in the manner of expect: each successful waitForOutput() consumes the output up to the end
// of its match, so the next wait looks only at what came after. Waits spin the Qt event loop
// until the condition holds or the timeout passes; they never sleep.
//
//     PtyDriver shell;
//     ASSERT_TRUE(shell.start("/bin/bash", {"--norc", "-i"}));
//     ASSERT_TRUE(shell.waitForOutput("$ "));
//     shell.send("echo hi\n");
//     ASSERT_TRUE(shell.waitForOutput("hi\r\n"));
//
// The wait functions return a testing::AssertionResult whose failure message shows what was
// awaited and the unconsumed output, so ASSERT_TRUE(...) explains itself.
class PtyDriver : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMs = 60000;

    // Terminations use `clock` for their grace period.
    explicit PtyDriver(Clock& clock, QObject* parent = nullptr);
    explicit PtyDriver(QObject* parent = nullptr);
    ~PtyDriver() override;

    // A small, predictable environment: PATH, HOME (the test's private home), TERM
    // xterm-256color, LANG C.UTF-8.
    static QStringList defaultEnvironment();

    testing::AssertionResult start(const PseudoTerminal::LaunchOptions& options);
    // Starts `program` (an absolute path, or a name looked up in PATH) with `arguments`.
    testing::AssertionResult start(const QString& program, const QStringList& arguments = {},
                                   const QStringList& environment = defaultEnvironment());

    void send(const QByteArray& bytes);
    void sendLine(const QByteArray& line) { send(line + '\n'); }

    testing::AssertionResult waitForOutput(const QByteArray& text, int timeoutMs = defaultTimeoutMs);
    testing::AssertionResult waitForOutput(const QRegularExpression& pattern, int timeoutMs = defaultTimeoutMs);
    // The match of the last successful regular-expression wait. Regular expressions see the
    // output decoded as UTF-8; use the byte form for output that is not.
    const QRegularExpressionMatch& lastMatch() const { return m_lastMatch; }

    // Waits until at least `count` bytes of output arrived in total.
    testing::AssertionResult waitForOutputSize(qsizetype count, int timeoutMs = defaultTimeoutMs);
    testing::AssertionResult waitForExit(int timeoutMs = defaultTimeoutMs);

    // Everything the program printed so far, and the part no wait has consumed yet.
    const QByteArray& output() const { return m_output; }
    QByteArray unconsumedOutput() const { return m_output.mid(m_consumed); }
    // Forgets the output consumed so far.
    void clearOutput();

    bool isRunning() const { return m_process.isRunning(); }
    std::optional<int> exitStatus() const { return m_process.exitStatus(); }
    PtyProcess& process() { return m_process; }

private:
    // Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
    template <typename Condition>
    bool spinUntil(Condition done, int timeoutMs);
    QString describeOutput() const;

    PtyProcess m_process;
    QByteArray m_output;
    qsizetype m_consumed = 0;
    QRegularExpressionMatch m_lastMatch;
};
