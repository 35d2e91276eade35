#include "Platform/TerminalView/TerminalDecorations.h"

#include "Platform/Terminal/TerminalCell.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>

namespace {

using Underline = TerminalDecorations::Underline;

// The coverage (0..1) of a tile's pixel.
double coverage(const QImage& tile, int x, int y)
{
    return qAlpha(tile.pixel(x, y)) / 255.0;
}

// Every band stays inside its cell and the lines of a double underline stay apart, from tiny
// to large fonts; the patterned tiles are as high as their band and a curly line has no gap.
TEST(TerminalDecorations, BandsFitTheCellAndTilesJoinUp)
{
    for (const int pixels : {7, 9, 12, 13, 16, 20, 28, 40}) {
        for (const char* family : {"DejaVu Sans Mono", "Monospace"}) {
            SCOPED_TRACE(testing::Message() << family << " " << pixels << " px");
            QFont font(QString::fromLatin1(family));
            font.setPixelSize(pixels);
            const QFontMetricsF metrics(font);
            const QSizeF cell(metrics.horizontalAdvance(QLatin1Char('M')), std::ceil(metrics.height()));
            const TerminalDecorations decorations(font, cell, metrics.ascent());
            const int height = static_cast<int>(cell.height());
            const auto inside = [&](const TerminalDecorations::Band& band) {
                return band.top >= 0 && band.height >= 1 && band.top + band.height <= height;
            };
            EXPECT_TRUE(inside(decorations.strike()));
            EXPECT_TRUE(inside(decorations.overline()));
            for (const Underline style : {Underline::Single, Underline::Double, Underline::Curly, Underline::Dotted, Underline::Dashed}) {
                const TerminalDecorations::Bands bands = decorations.underline(style);
                ASSERT_EQ(bands.count, style == Underline::Double ? 2 : 1);
                for (int i = 0; i < bands.count; ++i)
                    EXPECT_TRUE(inside(bands.band[i])) << static_cast<int>(style);
                if (style == Underline::Double && height >= 3 * decorations.thickness()) {
                    EXPECT_GT(bands.band[1].top, bands.band[0].top + bands.band[0].height) << "the two lines run together";
                }
                if (!bands.band[0].isPatterned())
                    continue;
                const QImage tile = decorations.tile(style, 1.0);
                ASSERT_FALSE(tile.isNull());
                EXPECT_EQ(tile.height(), bands.band[0].height);
            }
            EXPECT_EQ(decorations.underline(Underline::None).count, 0);
            EXPECT_TRUE(decorations.tile(Underline::Single, 1.0).isNull());

            const QImage dotted = decorations.tile(Underline::Dotted, 1.0);
            EXPECT_EQ(dotted.width(), 2 * decorations.thickness());
            EXPECT_EQ(coverage(dotted, 0, 0), 1.0);
            EXPECT_EQ(coverage(dotted, dotted.width() - 1, 0), 0.0);
            const QImage curly = decorations.tile(Underline::Curly, 1.0);
            for (int x = 0; x < curly.width(); ++x) {
                double column = 0;
                for (int y = 0; y < curly.height(); ++y)
                    column += coverage(curly, x, y);
                EXPECT_GE(column, 0.7 * decorations.thickness()) << "a gap in the wave at x " << x;
            }
            // The wave's last column leads into its first, so repeated tiles join up.
            for (int y = 0; y < curly.height(); ++y)
                EXPECT_NEAR(coverage(curly, 0, y), coverage(curly, curly.width() - 1, y), 0.35) << "row " << y;
        }
    }
}

TEST(TerminalDecorations, CellsGetTheirOwnUnderlineElseALinkOne)
{
    using namespace TerminalAttribute;
    struct Case {
        const char* what;
        std::uint16_t attributes;
        std::uint8_t flags;
        std::uint32_t link;
        std::uint32_t hovered;
        Underline expected;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, Underline::None},
        {"single", UnderlineSingle, 0, 0, 0, Underline::Single},
        {"double", UnderlineDouble, 0, 0, 0, Underline::Double},
        {"curly", UnderlineCurly, 0, 0, 0, Underline::Curly},
        {"dotted", UnderlineSingle, TerminalCellStyle::UnderlineDotted, 0, 0, Underline::Dotted},
        {"dashed", UnderlineSingle, TerminalCellStyle::UnderlineDashed, 0, 0, Underline::Dashed},
        {"a dotted flag without an underline", 0, TerminalCellStyle::UnderlineDotted, 0, 0, Underline::None},
        {"a link", 0, 0, 7, 0, Underline::Dashed},
        {"a link pointed at", 0, 0, 7, 7, Underline::Single},
        {"another link pointed at", 0, 0, 7, 8, Underline::Dashed},
        {"a link with its own underline", UnderlineCurly, 0, 7, 7, Underline::Curly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalCell cell;
        cell.setAttributes(c.attributes);
        TerminalCellStyle style;
        style.flags = c.flags;
        style.hyperlink = c.link;
        EXPECT_EQ(TerminalDecorations::underlineOf(cell, style, c.hovered), c.expected);
    }
}

} // namespace
