#include "Platform/TerminalView/TerminalImageLayout.h"

#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

// A sixel image 16 pixels wide and 60 high: four rows of 16-pixel cells, red.
const QByteArray tallSixel = "\x1bPq#0;2;100;0;0#0!16~-!16~-!16~-!16~-!16~-!16~-!16~-!16~-!16~-!16~\x1b\\";

TEST(TerminalImageLayout, PlacementsScrollWithTheirLinesAndShowWhilePartlyInView)
{
    ManualClock clock;
    TerminalView view(clock);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    view.setTerminalFont(font);
    const QSizeF cell = view.cellSize();
    view.resize(static_cast<int>(std::ceil(cell.width() * 20)) + 1, static_cast<int>(cell.height() * 8) + 1);
    view.show();
    ASSERT_EQ(view.rows(), 8);
    view.feed("top\r\n" + tallSixel);
    ASSERT_EQ(view.emulator().images().placements().size(), 1u);
    const TerminalImageStore::Placement placement = view.emulator().images().placements().front();
    ASSERT_GE(placement.rows, 3);

    // The viewport row of the image's top, found the slow way (a search of the whole buffer).
    const auto imageRow = [&] {
        const std::optional<int> line = view.emulator().activeBuffer().bufferLineOf(placement.line);
        return line ? *line - view.bufferLineAt(0) : INT_MIN;
    };
    const auto expectAt = [&](int row) {
        const std::vector<TerminalImageLayout::Item> items = TerminalImageLayout::visibleItems(view, cell);
        ASSERT_EQ(items.size(), 1u) << "row " << row;
        EXPECT_EQ(items.front().target.top(), std::round(row * cell.height()));
        EXPECT_EQ(items.front().target.bottom(), std::round((row + placement.rows) * cell.height()));
        EXPECT_EQ(items.front().target.left(), 0);
        EXPECT_EQ(items.front().source, QRectF(0, 0, 16, 60));
    };
    ASSERT_EQ(imageRow(), 1);
    expectAt(1);
    // Output scrolls it up and out of view a row at a time; it shows while any row of it does.
    while (imageRow() > -placement.rows + 1) {
        view.feed("\n");
        SCOPED_TRACE(imageRow());
        expectAt(imageRow());
    }
    view.feed("\n");
    EXPECT_EQ(imageRow(), -placement.rows);
    EXPECT_TRUE(TerminalImageLayout::visibleItems(view, cell).empty());

    // Scrolled back into view, the CPU renderer draws its last row at the top.
    view.scrollUp(1);
    expectAt(-placement.rows + 1);
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(4, 2), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(4, static_cast<int>(cell.height()) + 2), QColor(255, 0, 0));
}

} // namespace
