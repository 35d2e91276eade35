#include "Platform/TerminalView/TerminalPainter.h"

#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

class TerminalPainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<TerminalView>(clock);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(16);
        view->setTerminalFont(font);
        view->setBackgroundColor(background);
        view->setForegroundColor(QColor(230, 230, 230));
        const QSizeF cell = view->cellSize();
        view->resize(static_cast<int>(std::ceil(cell.width() * 20)) + 1, static_cast<int>(cell.height() * 4) + 1);
        view->show();
        ASSERT_EQ(view->columns(), 20);
    }

    TerminalPainter::Style style() const
    {
        TerminalPainter::Style style;
        style.font = view->terminalFont();
        style.cellSize = view->cellSize();
        style.ascent = QFontMetricsF(view->terminalFont()).ascent();
        style.foreground = view->foregroundColor();
        style.background = view->backgroundColor();
        style.caret = view->caretColor();
        style.selection = QColor(70, 110, 180);
        return style;
    }

    QImage paint(TerminalPainter& painter) const
    {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter qp(&image);
        painter.paint(qp, image.rect(), *view);
        return image;
    }

    struct Ink {
        int inked = 0;    // pixels that differ from the background
        int coloured = 0; // of those, clearly not grey
    };
    Ink inkIn(const QImage& image, int row, int column, int cells) const
    {
        Ink ink;
        const QRect area = view->cellRect({row, column}).united(view->cellRect({row, column + cells - 1})).toRect().adjusted(0, 0, -1, -1);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel == background)
                    continue;
                ++ink.inked;
                const int spread = std::max({pixel.red(), pixel.green(), pixel.blue()}) - std::min({pixel.red(), pixel.green(), pixel.blue()});
                if (spread > 60)
                    ++ink.coloured;
            }
        }
        return ink;
    }

    const QColor background{10, 20, 30};
    ManualClock clock;
    std::unique_ptr<TerminalView> view;
};

TEST_F(TerminalPainterTest, FindsFallbackFontsOncePerCharacter)
{
    TerminalFontFallback fallback(view->terminalFont());
    EXPECT_TRUE(fallback.primaryHas(U'A'));
    EXPECT_TRUE(fallback.fallbackFamily(U'A').isEmpty());
    const QString emoji = fallback.fallbackFamily(U'\U0001F600');
    if (emoji.isEmpty())
        GTEST_SKIP() << "no emoji font installed";
    EXPECT_FALSE(fallback.primaryHas(U'\U0001F600'));
    EXPECT_TRUE(emoji.contains(QStringLiteral("Emoji"), Qt::CaseInsensitive)) << emoji.toStdString();
    // Emoji-by-default characters take the colour font even where the terminal font has them.
    EXPECT_EQ(fallback.fallbackFamily(U'\u231A'), emoji);
    const QString cjk = fallback.fallbackFamily(U'\u4E2D');
    EXPECT_FALSE(cjk.isEmpty());
    EXPECT_NE(cjk, emoji);
    // A character no font has is remembered as missing, not searched again.
    bool found = true;
    fallback.fontFor(U'\U0010FFFD', &found);
    EXPECT_FALSE(found);
}

TEST_F(TerminalPainterTest, DrawsEmojiInColourAndCjkInTheirTwoCells)
{
    TerminalFontFallback probe(view->terminalFont());
    if (probe.fallbackFamily(U'\U0001F600').isEmpty() || probe.fallbackFamily(U'\u4E2D').isEmpty())
        GTEST_SKIP() << "no emoji or CJK font installed";
    view->feedText(QStringLiteral("a\U0001F600b\u4E2D\r\n\U0001F680"));
    TerminalPainter painter(style());
    const QImage image = paint(painter);
    if (qEnvironmentVariableIsSet("QUILLORA_PAINTER_IMAGE"))
        image.save(qEnvironmentVariable("QUILLORA_PAINTER_IMAGE"));

    const Ink emoji = inkIn(image, 0, 1, 2);
    EXPECT_GT(emoji.coloured, 20) << "the emoji is not drawn in colour";
    // It reaches into its second cell rather than being squeezed into one.
    EXPECT_GT(inkIn(image, 0, 2, 1).inked, 10);
    EXPECT_GT(inkIn(image, 0, 3, 1).inked, 0) << "the character after the emoji";
    const Ink cjk = inkIn(image, 0, 4, 2);
    EXPECT_GT(cjk.inked, 30);
    EXPECT_GT(inkIn(image, 1, 0, 2).coloured, 20) << "an emoji at the start of a line";
}

TEST_F(TerminalPainterTest, RendersEachGlyphOnceAcrossFrames)
{
    view->feedText(QStringLiteral("\u4E2D\u6587 \u2500\u2500\u2500 \U0001F600 plain"));
    TerminalPainter painter(style());
    const QImage first = paint(painter);
    // Three CJK/emoji glyphs and one line-drawing glyph; plain text is drawn as runs.
    EXPECT_EQ(painter.cachedGlyphCount(), 4u);
    view->feedText(QStringLiteral("\r\n\u4E2D\u2500"));
    const QImage second = paint(painter);
    EXPECT_EQ(painter.cachedGlyphCount(), 4u) << "a glyph seen before was rendered again";
    // The first line (left of where the caret was) is drawn the same from the cache.
    const QRect firstLine(0, 0, static_cast<int>(view->cellSize().width() * 12), static_cast<int>(view->cellSize().height()));
    EXPECT_EQ(first.copy(firstLine), second.copy(firstLine));

    // Another colour is another glyph; another font starts over.
    view->feedText(QStringLiteral("\x1b[31m\u4E2D\x1b[m"));
    paint(painter);
    EXPECT_EQ(painter.cachedGlyphCount(), 5u);
    TerminalPainter::Style bigger = style();
    bigger.font.setPixelSize(20);
    painter.setStyle(bigger);
    EXPECT_EQ(painter.cachedGlyphCount(), 0u);
}

} // namespace
