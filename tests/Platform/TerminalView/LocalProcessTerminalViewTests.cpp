#include "Platform/TerminalView/LocalProcessTerminalView.h"

#include "Platform/ManualClock.h"
#include "Platform/Pty/FakePseudoTerminal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

namespace {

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
    auto pty = std::make_unique<FakePseudoTerminal>();
    FakePseudoTerminal* fake = pty.get();
    HookedView view(std::move(pty), clock);
    view.show();

    QString error;
    ASSERT_TRUE(view.startProcess("/bin/zsh", {"-il"}, {"TERM=xterm-256color", "COLORTERM=truecolor"}, "/tmp", "-zsh", &error));
    ASSERT_EQ(fake->startCount(), 1);
    const PseudoTerminal::LaunchOptions& launch = fake->lastLaunch();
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
    fake->playOutput("hello \x1b[6n");
    ASSERT_EQ(view.received.size(), 1);
    EXPECT_EQ(view.emulator().screenLine(0).text(TerminalLine::Trailing::Trim), QStringLiteral("hello"));
    EXPECT_EQ(fake->written(), QByteArray("\x1b[1;7R")) << "the emulator's answer goes back to the process";
    ASSERT_EQ(view.sends.size(), 1);
    EXPECT_EQ(view.sends.first().second, TerminalInputOrigin::EmulatorReply);

    // Typing reaches the process through the send hook.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, QStringLiteral("l"));
    QApplication::sendEvent(&view, &key);
    EXPECT_EQ(fake->written(), QByteArray("\x1b[1;7Rl"));
    EXPECT_EQ(view.sends.last().second, TerminalInputOrigin::User);

    // The terminal size follows the widget.
    const QSizeF cell = view.cellSize();
    view.resize(static_cast<int>(std::ceil(cell.width() * 100)) + 1, static_cast<int>(cell.height() * 30) + 1);
    ASSERT_FALSE(fake->resizes().isEmpty());
    EXPECT_EQ(fake->resizes().last(), QSize(100, 30));

    view.terminate();
    EXPECT_EQ(fake->terminateCount(), 1);
    fake->playExit(15);
    EXPECT_EQ(view.terminations, (QList<std::optional<int>>{15}));

    // Nothing is written to a process that has ended; a new one can start in the same view.
    view.sendUserInput("ignored");
    EXPECT_FALSE(fake->written().contains("ignored"));
    ASSERT_TRUE(view.startProcess("/bin/zsh", {"-il"}, {}, {}, "-zsh"));
    EXPECT_EQ(view.emulator().screenLine(0).text(TerminalLine::Trailing::Trim), QStringLiteral("hello")) << "the screen stays";
}

// Image tools size their pictures by the window size's pixels: they must be the text area of the
// cells the emulator counts in, at the start, after the widget's size changed and after a new
// font changed the cells but not the grid.
TEST(LocalProcessTerminalView, ThePseudoTerminalKnowsTheTextAreaInPixels)
{
    ManualClock clock;
    auto pty = std::make_unique<FakePseudoTerminal>();
    FakePseudoTerminal* fake = pty.get();
    LocalProcessTerminalView view(std::move(pty), clock);
    const auto textArea = [&view] {
        return QSize(view.columns() * view.emulator().cellPixelWidth(), view.rows() * view.emulator().cellPixelHeight());
    };
    view.show();
    view.resize(0, 0); // no room for a cell: the grid keeps its size
    ASSERT_TRUE(view.startProcess("/bin/zsh", {}, {}, {}, {}));
    const PseudoTerminal::LaunchOptions& launch = fake->lastLaunch();
    EXPECT_GT(launch.pixelWidth, launch.columns);
    EXPECT_EQ(QSize(launch.pixelWidth, launch.pixelHeight), textArea());

    const QSize columnsAndRows(view.columns(), view.rows());
    QFont font = view.terminalFont();
    font.setPointSizeF(font.pointSizeF() * 2);
    view.setTerminalFont(font);
    EXPECT_EQ(QSize(view.columns(), view.rows()), columnsAndRows);
    EXPECT_EQ(fake->pixelSize(), textArea());
    EXPECT_GT(fake->pixelSize().width(), launch.pixelWidth);

    const QSizeF cell = view.cellSize();
    view.resize(static_cast<int>(std::ceil(cell.width() * 50)) + 1, static_cast<int>(cell.height() * 10) + 1);
    EXPECT_EQ(fake->size(), QSize(50, 10));
    EXPECT_EQ(fake->pixelSize(), textArea());
}

TEST(LocalProcessTerminalView, AFailedStartIsReported)
{
    ManualClock clock;
    auto pty = std::make_unique<FakePseudoTerminal>();
    pty->failNextStart(QStringLiteral("no such file"));
    LocalProcessTerminalView view(std::move(pty), clock);
    QString error;
    EXPECT_FALSE(view.startProcess("/nonexistent", {}, {}, {}, {}, &error));
    EXPECT_EQ(error, QStringLiteral("no such file"));
    EXPECT_FALSE(view.isProcessRunning());
}

namespace {

// A view whose every handing-over of output takes `cost` milliseconds of the test's clock, as
// costly output (images, whole-screen redraws) does of the real one.
class SlowView : public LocalProcessTerminalView {
public:
    SlowView(std::unique_ptr<PseudoTerminal> pty, ManualClock& clock, std::chrono::milliseconds cost)
        : LocalProcessTerminalView(std::move(pty), clock)
        , m_clock(clock)
        , m_cost(cost)
    {
    }

    QByteArray received;
    int slices = 0;
    QList<std::optional<int>> terminations;
    QByteArray receivedAtExit;

protected:
    void dataReceived(const QByteArray& bytes) override
    {
        received += bytes;
        ++slices;
        m_clock.advance(m_cost);
        LocalProcessTerminalView::dataReceived(bytes);
    }
    void processTerminated(std::optional<int> waitStatus) override
    {
        terminations << waitStatus;
        receivedAtExit = received;
    }

private:
    ManualClock& m_clock;
    std::chrono::milliseconds m_cost;
};

} // namespace

// Output is handed over a slice at a time: once a turn has taken its budget, the view lets the
// event loop run (the keys and output of every other session) and holds the pseudo-terminal's
// output back until it has caught up. Nothing is lost or reordered, and the exit comes last.
TEST(LocalProcessTerminalView, CostlyOutputIsHandedOverInTurnsThatLetOtherWorkRun)
{
    ManualClock clock;
    auto pty = std::make_unique<FakePseudoTerminal>();
    FakePseudoTerminal* fake = pty.get();
    SlowView view(std::move(pty), clock, std::chrono::milliseconds(30));
    ASSERT_TRUE(view.startProcess("/bin/sh", {}, {}));

    QByteArray flood;
    for (int i = 0; flood.size() < 200 * 1024; ++i)
        flood += "line " + QByteArray::number(i) + "\r\n";
    fake->playOutput(flood);
    EXPECT_EQ(view.slices, 1) << "one slice took the whole turn";
    EXPECT_GT(view.pendingOutputBytes(), 0);
    EXPECT_TRUE(fake->isOutputPaused()) << "the pseudo-terminal holds further output back meanwhile";

    // Another session's output (and anything else queued) runs before the rest of the flood.
    auto otherPty = std::make_unique<FakePseudoTerminal>();
    FakePseudoTerminal* otherFake = otherPty.get();
    LocalProcessTerminalView other(std::move(otherPty), clock);
    ASSERT_TRUE(other.startProcess("/bin/sh", {}, {}));
    bool otherAnswered = false;
    QMetaObject::invokeMethod(
        &other, [&] { otherFake->playOutput("echo"), otherAnswered = view.pendingOutputBytes() > 0; }, Qt::QueuedConnection);

    // The process ends while output still waits: the exit is reported after the last byte.
    fake->playOutput("tail\r\n");
    fake->playExit(0);
    EXPECT_TRUE(view.terminations.isEmpty());
    int turns = 0;
    while (!view.terminations.size() && turns < 10000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    EXPECT_TRUE(otherAnswered) << "the other view's output came while the flood was still being handed over";
    EXPECT_EQ(other.emulator().screenLine(0).text(TerminalLine::Trailing::Trim), QStringLiteral("echo"));
    EXPECT_GT(view.slices, 10) << "slices shrink when each takes long";
    ASSERT_EQ(view.terminations, (QList<std::optional<int>>{0}));
    EXPECT_EQ(view.receivedAtExit, flood + "tail\r\n") << "everything, in order, before the exit";
    EXPECT_FALSE(fake->isOutputPaused());
    EXPECT_EQ(view.pendingOutputBytes(), 0);
}

// Output that costs little is handed over at once, in as few slices as the limit allows.
TEST(LocalProcessTerminalView, CheapOutputIsHandedOverAtOnce)
{
    ManualClock clock;
    auto pty = std::make_unique<FakePseudoTerminal>();
    FakePseudoTerminal* fake = pty.get();
    SlowView view(std::move(pty), clock, std::chrono::milliseconds(0));
    ASSERT_TRUE(view.startProcess("/bin/sh", {}, {}));
    const QByteArray output(1 << 20, 'x');
    fake->playOutput(output);
    EXPECT_EQ(view.received, output);
    EXPECT_EQ(view.pendingOutputBytes(), 0);
    EXPECT_FALSE(fake->isOutputPaused());
    EXPECT_LE(view.slices, 16);
}
