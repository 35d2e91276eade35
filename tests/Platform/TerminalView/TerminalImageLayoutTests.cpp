#include "Platform/TerminalView/TerminalImageLayout.h"

#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <cmath>

namespace {

// Shows `view` with a 14-pixel DejaVu Sans Mono and room for 20 columns and 8 rows; returns the
// cell size.
QSizeF showTwentyByEight(TerminalView& view)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    view.setTerminalFont(font);
    const QSizeF cell = view.cellSize();
    view.resize(static_cast<int>(std::ceil(cell.width() * 20)) + 1, static_cast<int>(cell.height() * 8) + 1);
    view.show();
    return cell;
}

// A sixel image 16 pixels wide and 60 high: four rows of 16-pixel cells, red.
const QByteArray tallSixel = "\x1bPq#0;2;100;0;0#0!16~-!16~-!16~-!16~-!16~-!16~-!16~-!16~-!16~-!16~\x1b\\";

TEST(TerminalImageLayout, PlacementsScrollWithTheirLinesAndShowWhilePartlyInView)
{
    ManualClock clock;
    TerminalView view(clock);
    const QSizeF cell = showTwentyByEight(view);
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

// A kitty placement shows the part of its image the program named, from its offset into the
// first cell to the edge of the last cell it covers.
TEST(TerminalImageLayout, APlacementShowsItsSourceRectangleFromItsCellOffset)
{
    TerminalImageStore::Image image;
    image.width = 40;
    image.height = 30;
    const QSizeF cell(10, 20);
    struct Case {
        const char* name;
        QRect sourceRect;
        QPoint cellOffset;
        QRectF source;
        QRectF target;
    };
    const Case cases[] = {
        {"all of it", QRect(), QPoint(), QRectF(0, 0, 40, 30), QRectF(20, 40, 40, 40)},
        {"a part", QRect(5, 6, 10, 12), QPoint(), QRectF(5, 6, 10, 12), QRectF(20, 40, 40, 40)},
        {"a part reaching past the image", QRect(30, 20, 50, 50), QPoint(), QRectF(30, 20, 10, 10), QRectF(20, 40, 40, 40)},
        {"a part wholly outside: all of it", QRect(100, 100, 5, 5), QPoint(), QRectF(0, 0, 40, 30), QRectF(20, 40, 40, 40)},
        {"an offset", QRect(), QPoint(3, 7), QRectF(0, 0, 40, 30), QRectF(23, 47, 37, 33)},
        {"an offset past the cell", QRect(), QPoint(50, 90), QRectF(0, 0, 40, 30), QRectF(29, 59, 31, 21)},
    };
    for (const Case& c : cases) {
        TerminalImageStore::Placement placement;
        placement.column = 2;
        placement.columns = 4;
        placement.rows = 2;
        placement.sourceRect = c.sourceRect;
        placement.cellOffset = c.cellOffset;
        const TerminalImageLayout::Item item = TerminalImageLayout::layout(placement, image, 2, cell);
        EXPECT_EQ(item.source, c.source) << c.name;
        EXPECT_EQ(item.target, c.target) << c.name;
    }
}

TEST(TerminalImageLayout, PlacementsAreDrawnInTheirZOrder)
{
    ManualClock clock;
    TerminalView view(clock);
    view.resize(400, 300);
    // Three 1x1 pixel images (RGB, base64 of three bytes), placed at z 5, -3 and 0.
    view.feed("\x1b_Ga=T,f=24,s=1,v=1,i=1,z=5,C=1;/wAA\x1b\\"
              "\x1b_Ga=T,f=24,s=1,v=1,i=2,z=-3,C=1;AP8A\x1b\\"
              "\x1b_Ga=T,f=24,s=1,v=1,i=3,C=1;AAD/\x1b\\");
    std::vector<std::uint32_t> order;
    for (const TerminalImageLayout::Item& item : TerminalImageLayout::visibleItems(view, view.cellSize()))
        order.push_back(item.image->id);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 3, 1}));
}

// Text written over a sixel leaves those cells out of its picture: the rest is drawn in parts,
// each showing the part of the source that lies there.
TEST(TerminalImageLayout, CellsTextReplacedAreLeftOut)
{
    ManualClock clock;
    TerminalView view(clock);
    const QSizeF cell = showTwentyByEight(view);
    // Three cells wide and three rows high, in the view's own cell size.
    const int width = static_cast<int>(std::round(cell.width())) * 3;
    const int height = static_cast<int>(std::round(cell.height())) * 3;
    QByteArray sixel = "\x1b[H\x1bPq#1;2;100;0;0";
    for (int y = 0; y < height; y += 6)
        sixel += "!" + QByteArray::number(width) + (height - y >= 6 ? "~-" : "@-");
    view.feed(sixel + "\x1b\\");
    ASSERT_EQ(view.emulator().images().placements().size(), 1u);
    const TerminalImageStore::Placement placement = view.emulator().images().placements().front();
    ASSERT_EQ(placement.columns, 3);
    ASSERT_EQ(placement.rows, 3);
    ASSERT_EQ(TerminalImageLayout::visibleItems(view, cell).size(), 1u) << "whole while no text touches it";

    // Text over the middle cell of the middle row.
    view.feed("\x1b[2;2Hx");
    const std::vector<TerminalImageLayout::Item> items = TerminalImageLayout::visibleItems(view, cell);
    const TerminalImageLayout::Item all = TerminalImageLayout::layout(placement, *view.emulator().images().image(placement.imageId), 0, cell);
    const QRectF whole = all.target;
    const qreal scaleX = all.source.width() / whole.width();
    const qreal scaleY = all.source.height() / whole.height();
    QRegion covered;
    for (const TerminalImageLayout::Item& item : items) {
        covered += item.target.toRect();
        // Each part shows its own part of the source, at the same scale as the whole.
        EXPECT_NEAR(item.source.left(), (item.target.left() - whole.left()) * scaleX, 1e-6);
        EXPECT_NEAR(item.source.top(), (item.target.top() - whole.top()) * scaleY, 1e-6);
        EXPECT_NEAR(item.source.width(), item.target.width() * scaleX, 1e-6);
        EXPECT_NEAR(item.source.height(), item.target.height() * scaleY, 1e-6);
    }
    const QRect middle = view.cellRect({1, 1}).toRect();
    EXPECT_EQ(covered, QRegion(whole.toRect()) - middle);
    EXPECT_EQ(items.size(), 4u) << "the first row, the middle row's two sides, the last row";

    // The CPU renderer draws the text's cell as the text's, the rest as the picture.
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(view.cellRect({1, 0}).center().toPoint()), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(view.cellRect({1, 2}).center().toPoint()), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(middle.topLeft() + QPoint(1, 1)), QColor(255, 0, 0));
}

} // namespace
