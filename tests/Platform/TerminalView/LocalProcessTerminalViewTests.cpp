#include "Platform/TerminalView/LocalProcessTerminalView.h"

#include "Platform/ManualClock.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QApplication>

namespace {

// Records what the view asks of its pseudo-terminal and plays output and exits.
class RecordingPseudoTerminal : public PseudoTerminal {
public:
    bool start(const LaunchOptions& options, QString* error) override
    {
        if (failStart) {
            if (error)
                *error = QStringLiteral("no such file");
            return false;
        }
        launches.append(options);
        running = true;
        return true;
    }
    void write(const QByteArray& bytes) override { written += bytes; }
    void resize(int columns, int rows) override { sizes.append({columns, rows}); }
    void terminate() override { ++terminations; }
    bool isRunning() const override { return running; }
    int masterFd() const override { return running ? 42 : -1; }
    pid_t pid() const override { return running ? 4242 : 0; }
    std::optional<int> exitStatus() const override { return status; }

    void output(const QByteArray& bytes) { Q_EMIT dataReceived(bytes); }
    void exit(int waitStatus)
    {
        running = false;
        status = waitStatus;
        Q_EMIT exited(waitStatus);
    }

    QList<LaunchOptions> launches;
    QByteArray written;
    QList<QPair<int, int>> sizes;
    int terminations = 0;
    bool running = false;
    bool failStart = false;
    std::optional<int> status;
};

// Records the hooks that sit between the process and the emulator.
class HookedView : public LocalProcessTerminalView {
public:
    HookedView(std::unique_ptr<PseudoTerminal> pty, Clock& clock) : LocalProcessTerminalView(std::move(pty), clock) {}

    QList<QByteArray> received;
    QList<std::optional<int>> terminations;
    QList<QPair<QByteArray, TerminalInputOrigin>> sends;

protected:
    void dataReceived(const QByteArray& bytes) override
    {
        received << bytes;
        LocalProcessTerminalView::dataReceived(bytes);
    }
    void send(const QByteArray& bytes, TerminalInputOrigin origin) override
    {
        sends.append({bytes, origin});
        LocalProcessTerminalView::send(bytes, origin);
    }
    void processTerminated(std::optional<int> waitStatus) override { terminations << waitStatus; }
};

} // namespace

TEST(LocalProcessTerminalView, RunsAProcessThroughItsPseudoTerminal)
{
    ManualClock clock;
    auto pty = std::make_unique<RecordingPseudoTerminal>();
    RecordingPseudoTerminal* fake = pty.get();
    HookedView view(std::move(pty), clock);
    view.show();

    QString error;
    ASSERT_TRUE(view.startProcess("/bin/zsh", {"-il"}, {"TERM=xterm-256color", "COLORTERM=truecolor"}, "/tmp", "-zsh", &error));
    ASSERT_EQ(fake->launches.size(), 1);
    const PseudoTerminal::LaunchOptions& launch = fake->launches.first();
    EXPECT_EQ(launch.executable, QStringLiteral("/bin/zsh"));
    EXPECT_EQ(launch.arguments, QStringList{"-il"});
    EXPECT_EQ(launch.environment, (QStringList{"TERM=xterm-256color", "COLORTERM=truecolor"}));
    EXPECT_EQ(launch.workingDirectory, QStringLiteral("/tmp"));
    EXPECT_EQ(launch.argv0, QStringLiteral("-zsh"));
    EXPECT_EQ(launch.columns, view.columns());
    EXPECT_EQ(launch.rows, view.rows());
    EXPECT_TRUE(view.isProcessRunning());
    EXPECT_EQ(view.processId(), 4242);

    // Output passes the data-received hook before it reaches the screen.
    fake->output("hello \x1b[6n");
    ASSERT_EQ(view.received.size(), 1);
    EXPECT_EQ(view.emulator().screenLine(0).text(TerminalLine::Trailing::Trim), QStringLiteral("hello"));
    EXPECT_EQ(fake->written, QByteArray("\x1b[1;7R")) << "the emulator's answer goes back to the process";
    ASSERT_EQ(view.sends.size(), 1);
    EXPECT_EQ(view.sends.first().second, TerminalInputOrigin::EmulatorReply);

    // Typing reaches the process through the send hook.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
    QApplication::sendEvent(&view, &key);
    EXPECT_EQ(fake->written, QByteArray("\x1b[1;7Rl"));
    EXPECT_EQ(view.sends.last().second, TerminalInputOrigin::User);

    // The terminal size follows the widget.
    const QSizeF cell = view.cellSize();
    view.resize(static_cast<int>(std::ceil(cell.width() * 100)) + 1, static_cast<int>(cell.height() * 30) + 1);
    ASSERT_FALSE(fake->sizes.isEmpty());
    EXPECT_EQ(fake->sizes.last(), qMakePair(100, 30));

    view.terminate();
    EXPECT_EQ(fake->terminations, 1);
    fake->exit(15);
    EXPECT_EQ(view.terminations, (QList<std::optional<int>>{15}));

    // Nothing is written to a process that has ended; a new one can start in the same view.
    view.sendUserInput("ignored");
    EXPECT_FALSE(fake->written.contains("ignored"));
    ASSERT_TRUE(view.startProcess("/bin/zsh", {"-il"}, {}, {}, "-zsh"));
    EXPECT_EQ(view.emulator().screenLine(0).text(TerminalLine::Trailing::Trim), QStringLiteral("hello")) << "the screen stays";
}

TEST(LocalProcessTerminalView, AFailedStartIsReported)
{
    ManualClock clock;
    auto pty = std::make_unique<RecordingPseudoTerminal>();
    pty->failStart = true;
    LocalProcessTerminalView view(std::move(pty), clock);
    QString error;
    EXPECT_FALSE(view.startProcess("/nonexistent", {}, {}, {}, {}, &error));
    EXPECT_EQ(error, QStringLiteral("no such file"));
    EXPECT_FALSE(view.isProcessRunning());
}
