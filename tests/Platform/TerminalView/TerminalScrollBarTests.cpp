#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalScrollBar.h"
#include "Platform/TerminalView/TerminalView.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

using Thumb = TerminalScrollBar::Thumb;

TEST(TerminalScrollBarGeometry, TheThumbShowsTheViewsPartOfTheHistory)
{
    const struct {
        const char* name;
        int history, rows, offset;
        qreal track;
        std::optional<Thumb> thumb;
    } cases[] = {
        {"live screen at the bottom", 76, 24, 0, 400, Thumb{304, 96}},
        {"top of the history", 76, 24, 76, 400, Thumb{0, 96}},
        {"half way", 76, 24, 38, 400, Thumb{152, 96}},
        {"a long history keeps a thumb to grab", 100000, 24, 0, 400, Thumb{376, 24}},
        {"an offset past the history is the top", 10, 10, 50, 200, Thumb{0, 100}},
        {"no history", 0, 24, 0, 400, std::nullopt},
        {"no track", 10, 24, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Thumb> thumb = TerminalScrollBar::thumb(c.history, c.rows, c.offset, c.track);
        ASSERT_EQ(thumb.has_value(), c.thumb.has_value());
        if (thumb) {
            EXPECT_DOUBLE_EQ(thumb->top, c.thumb->top);
            EXPECT_DOUBLE_EQ(thumb->height, c.thumb->height);
        }
    }
    const Thumb thumb{0, 96};
    EXPECT_DOUBLE_EQ(TerminalScrollBar::positionForThumbTop(152, thumb, 400), 0.5);
    EXPECT_DOUBLE_EQ(TerminalScrollBar::positionForThumbTop(-20, thumb, 400), 0.0);
    EXPECT_DOUBLE_EQ(TerminalScrollBar::positionForThumbTop(999, thumb, 400), 1.0);
}

class TerminalScrollBarTest : public ::testing::Test {
protected:
    TerminalScrollBarTest()
        : m_view(m_clock)
    {
        m_view.resize(600, 300);
        m_view.show();
        m_bar = m_view.scrollBar();
    }

    void fill(int lines)
    {
        for (int i = 0; i < lines; ++i)
            m_view.feed(QByteArray("line ") + QByteArray::number(i) + "\r\n");
    }

    ManualClock m_clock;
    TerminalView m_view;
    TerminalScrollBar* m_bar = nullptr;
};

TEST_F(TerminalScrollBarTest, ShowsWhileScrollingThenFades)
{
    ASSERT_NE(m_bar, nullptr);
    EXPECT_FALSE(m_bar->isVisible()) << "nothing to scroll yet";
    fill(200);
    m_view.scrollUp(10);
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_TRUE(m_bar->isRevealed());
    EXPECT_EQ(m_bar->geometry(), QRect(600 - TerminalScrollBar::stripWidth, 0, TerminalScrollBar::stripWidth, 300));
    m_clock.advance(TerminalScrollBar::hideDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(m_bar->isRevealed());
    m_view.scrollDown(2); // scrolling again keeps it
    m_clock.advance(TerminalScrollBar::hideDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(m_bar->isRevealed());
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(m_bar->isRevealed());

    // The alternate screen has no history: nothing to show.
    m_view.feed("\x1b[?1049h");
    m_view.scrollUp(3);
    EXPECT_FALSE(m_bar->currentThumb().has_value());
}

TEST_F(TerminalScrollBarTest, IsThereForThePointerOnceOutputMakesHistory)
{
    fill(200);
    m_clock.advance(std::chrono::milliseconds(100)); // the next frame
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_FALSE(m_bar->isRevealed()) << "output alone does not draw it";
    m_view.clearScrollback();
    m_clock.advance(std::chrono::milliseconds(100));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(m_bar->isVisible());
}

TEST_F(TerminalScrollBarTest, DraggingTheThumbScrollsTheView)
{
    fill(200);
    m_view.scrollUp(1);
    const int history = m_view.emulator().activeBuffer().historySize();
    ASSERT_GT(history, 100);
    const std::optional<Thumb> thumb = m_bar->currentThumb();
    ASSERT_TRUE(thumb);
    const QPoint grip(TerminalScrollBar::stripWidth / 2, static_cast<int>(thumb->top + thumb->height / 2));
    QTest::mousePress(m_bar, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(m_bar, QPoint(grip.x(), -50));
    EXPECT_EQ(m_view.scrollOffset(), history) << "dragged to the top of the history";
    // Held, it stays shown however long.
    m_clock.advance(TerminalScrollBar::hideDelay * 3);
    EXPECT_TRUE(m_bar->isRevealed());
    QTest::mouseMove(m_bar, QPoint(grip.x(), 400));
    QTest::mouseRelease(m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(grip.x(), 400));
    EXPECT_EQ(m_view.scrollOffset(), 0) << "dragged back to the live screen";

    // A click on the track moves the thumb's middle there.
    QTest::mouseClick(m_bar, Qt::LeftButton, Qt::NoModifier, QPoint(grip.x(), 150));
    EXPECT_NEAR(m_view.scrollPosition(), 0.5, 0.05);
}

} // namespace
