/*
 * Checks when blinking text and a blinking cursor change phase, and how little of the screen is
 * redrawn for it. The fixture tests drive a bare blinker with a manual clock: they set window,
 * focus and row state, advance the time, then read the shown state and the redraws its callbacks
 * recorded. The last test puts a real view on the same kind of clock and compares the regions it
 * paints with the one row that holds blinking text.
 */
#include "Platform/TerminalView/TerminalBlinker.h"

#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTest>

#include <cmath>

namespace {

using std::chrono::milliseconds;

class TerminalBlinkerTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::vector<int> redrawnRows;
    int cursorRedraws = 0;
    // Declared last because it takes the clock and its callbacks write to the records above;
    // members are built in this order and destroyed in reverse, so all of them outlive the
    // blinker.
    TerminalBlinker blinker{clock, [this](int row) { redrawnRows.push_back(row); }, [this] { ++cursorRedraws; }};
};

TEST_F(TerminalBlinkerTest, TextBlinksOnlyWhileTheWindowIsActiveAndARowBlinks)
{
    blinker.setWindowActive(true);
    blinker.rowDrawn(2, false);
    EXPECT_FALSE(blinker.isTextTimerActive()) << "nothing blinks";
    blinker.setWindowActive(false);
    blinker.rowDrawn(2, true);
    blinker.rowDrawn(5, true);
    EXPECT_FALSE(blinker.isTextTimerActive()) << "the window is inactive";

    blinker.setWindowActive(true);
    EXPECT_TRUE(blinker.isTextTimerActive());
    // Stops one millisecond short of the interval, so the two advances together pin the phase
    // change to the exact millisecond.
    clock.advance(TerminalBlinker::textInterval - milliseconds(1));
    EXPECT_TRUE(blinker.isTextShown());
    clock.advance(milliseconds(1));
    EXPECT_FALSE(blinker.isTextShown());
    EXPECT_EQ(redrawnRows, (std::vector<int>{2, 5})) << "only the blinking rows are redrawn";

    // Deactivated in the hidden phase: the text comes back and stays.
    redrawnRows.clear();
    blinker.setWindowActive(false);
    EXPECT_TRUE(blinker.isTextShown());
    EXPECT_EQ(redrawnRows, (std::vector<int>{2, 5}));
    EXPECT_FALSE(blinker.isTextTimerActive());

    // Rows that stop blinking, or leave the grid, stop the timer with the last of them.
    blinker.setWindowActive(true);
    blinker.rowDrawn(2, false);
    EXPECT_TRUE(blinker.isTextTimerActive());
    // Four rows leave 0 to 3, which drops row 5; row 2 was already reported as not blinking, so
    // none remain.
    blinker.setRowCount(4);
    EXPECT_EQ(blinker.blinkingRowCount(), 0);
    EXPECT_FALSE(blinker.isTextTimerActive());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(TerminalBlinkerTest, CursorBlinksWhileFocusedAndHoldsStillWhileTyping)
{
    blinker.setCursorBlinking(true);
    EXPECT_FALSE(blinker.isCursorTimerActive()) << "not focused";
    blinker.setFocused(true);
    EXPECT_TRUE(blinker.isCursorTimerActive());
    clock.advance(milliseconds(500));
    EXPECT_FALSE(blinker.isCursorShown());
    EXPECT_EQ(cursorRedraws, 1);

    blinker.keyPressed();
    EXPECT_TRUE(blinker.isCursorShown());
    clock.advance(milliseconds(300));
    blinker.keyPressed();
    // This is 799 ms after the first key but 499 ms after the second: the cursor is still shown
    // only because each key restarts the period.
    clock.advance(milliseconds(499));
    EXPECT_TRUE(blinker.isCursorShown()) << "still shown half a period after the last key";
    clock.advance(milliseconds(1));
    EXPECT_FALSE(blinker.isCursorShown());

    // The desktop's flash time: 0 turns blinking off, a tiny one is slowed down.
    blinker.setCursorInterval(milliseconds(0));
    EXPECT_FALSE(blinker.isCursorTimerActive());
    EXPECT_TRUE(blinker.isCursorShown());
    // An interval of 1 ms acts as 100 ms: shown at 99, hidden at 100.
    blinker.setCursorInterval(milliseconds(1));
    clock.advance(milliseconds(99));
    EXPECT_TRUE(blinker.isCursorShown());
    clock.advance(milliseconds(1));
    EXPECT_FALSE(blinker.isCursorShown());

    // A steady cursor, or no focus: shown, no timer.
    blinker.setCursorBlinking(false);
    EXPECT_TRUE(blinker.isCursorShown());
    EXPECT_FALSE(blinker.isCursorTimerActive());
    blinker.setCursorBlinking(true);
    blinker.setFocused(false);
    EXPECT_FALSE(blinker.isCursorTimerActive());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// A view that notes the regions it repaints.
class PaintRecordingView : public TerminalView {
public:
    explicit PaintRecordingView(Clock& clock) : TerminalView(clock) {}
    QList<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted << event->region();
        TerminalView::paintEvent(event);
    }
};

TEST(TerminalViewBlinking, RedrawsOnlyTheRowsThatBlink)
{
    if (qEnvironmentVariable("QUILLORA_TEST_RENDERER") == QLatin1String("gpu"))
        GTEST_SKIP() << "the GPU renderer draws whole frames";
    ManualClock clock;
    PaintRecordingView view(clock);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    view.setTerminalFont(font);
    // Room for 30 columns and 8 rows; the extra pixel makes up for the fraction the cast cuts off,
    // e.g. 138.4 becomes 139.
    view.resize(static_cast<int>(std::ceil(view.cellSize().width() * 30)) + 1, static_cast<int>(view.cellSize().height() * 8) + 1);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Three line breaks put the blinking word on row 3, counted from 0, with steady text above and
    // below it.
    view.feed(QByteArray("plain\r\n\r\n\r\nsome \x1b[5mblinking\x1b[m text\r\nplain"));
    clock.advance(milliseconds(100));
    QApplication::processEvents();
    ASSERT_TRUE(view.blinker().isTextTimerActive());

    // The first paints of the fed text are done by now; left in the record, they would fail the
    // height check below.
    view.painted.clear();
    clock.advance(TerminalBlinker::textInterval);
    QApplication::processEvents();
    ASSERT_FALSE(view.painted.isEmpty());
    const QRect row = view.cellRect({3, 0}).toAlignedRect();
    for (const QRegion& region : view.painted) {
        EXPECT_TRUE(region.boundingRect().contains(QRect(0, row.top(), view.width(), row.height())));
        // Two pixels of slack allow for rounding at the row's edges, yet a second row would exceed
        // them.
        EXPECT_LE(region.boundingRect().height(), row.height() + 2) << "more than the blinking row was redrawn";
    }
}

} // namespace
