#include "Platform/TerminalView/TerminalPainter.h"

#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalBlinker.h"
#include "Platform/TerminalView/TerminalView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyleHints>
#include <QTest>

#include <cmath>
#include <set>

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

TEST_F(TerminalPainterTest, DrawsACharacterAskedForAsEmojiInColourInItsCell)
{
    TerminalFontFallback probe(view->terminalFont());
    if (probe.fallbackFamily(U'\U0001F600').isEmpty() || !probe.primaryHas(U'\u2764'))
        GTEST_SKIP() << "no emoji font, or a terminal font without a heart";
    // The heart with the emoji selector (two cells, as an emoji), then without it (one cell).
    view->feedText(QStringLiteral("\u2764\uFE0F \u2764x"));
    ASSERT_EQ(view->emulator().cursorPosition().column, 5);
    TerminalPainter painter(style());
    const QImage image = paint(painter);

    EXPECT_GT(inkIn(image, 0, 0, 2).coloured, 10) << "the heart asked for as an emoji is not in colour";
    const Ink plain = inkIn(image, 0, 3, 1);
    EXPECT_GT(plain.inked, 10);
    EXPECT_EQ(plain.coloured, 0) << "the plain heart is drawn in the text's colour";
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

// Cells written with one pen share the look worked out for the first of them; the selection
// (and the reverse video of the screen) still decide for each cell, wherever they start and end
// inside such a run.
TEST_F(TerminalPainterTest, EachCellOfAUniformRunKeepsItsOwnSelection)
{
    view->feed("\x1b[31mxxxxabcdefxxxxxx\r\n\x1b[mplain text here\x1b[42m!!!!");
    ASSERT_TRUE(view->findNext(QStringLiteral("bcde")));
    TerminalPainter painter(style());
    const QImage image = paint(painter);
    const auto backgroundAt = [&](int row, int column) {
        const QRectF cell = view->cellRect({row, column});
        return image.pixelColor(static_cast<int>(cell.left()) + 1, static_cast<int>(cell.bottom()) - 1);
    };
    for (int column = 0; column < 16; ++column) {
        const bool selected = column >= 5 && column <= 8;
        EXPECT_EQ(backgroundAt(0, column), selected ? style().selection : background) << "column " << column;
    }
    EXPECT_EQ(backgroundAt(1, 3), background);
    EXPECT_EQ(backgroundAt(1, 16), QColor(0, 205, 0)) << "the green background starts a run of its own";
}

// The blanks that end a run of text are not drawn as glyphs; an underline under written spaces
// still runs to the end of them, and the text after blanks stands where its cells are.
TEST_F(TerminalPainterTest, BlanksEndingARunDrawNothingButTheirDecorations)
{
    view->feed("\x1b[?25l\x1b[4;58;2;255;0;0mab  \x1b[m\r\ncd   \x1b[31mx\x1b[m");
    TerminalPainter painter(style());
    const QImage image = paint(painter);
    const auto redIn = [&](int row, int column) {
        const QRect cell = view->cellRect({row, column}).toRect();
        int red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                red += pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80 ? 1 : 0;
            }
        return red;
    };
    EXPECT_GT(redIn(0, 2), 0) << "the underline goes on under the written spaces";
    EXPECT_GT(redIn(0, 3), 0);
    EXPECT_EQ(redIn(0, 4), 0);
    EXPECT_EQ(inkIn(image, 1, 2, 3).inked, 0) << "blank cells draw nothing";
    EXPECT_GT(inkIn(image, 1, 5, 1).coloured, 0) << "the red x after the blanks";
    EXPECT_EQ(inkIn(image, 1, 6, 1).inked, 0);
}

// A frame drawn in runs looks exactly as one drawn the straightforward way, cell by cell: each
// cell's background, then each character on its own at its cell in its cell's colour (a glyph
// image where the painter draws one). The screens mix what breaks and joins runs: colours,
// backgrounds, reverse, bold, italic, faint, blanks and unwritten cells inside a row, wide
// characters, emoji, line-drawing characters, the selection and the screen's reverse video.
struct FrameCase {
    const char* name;
    QString text;
    QString selected; // found and selected before drawing
};

void PrintTo(const FrameCase& frame, std::ostream* out)
{
    *out << frame.name;
}

class TerminalPainterFrameTest : public TerminalPainterTest, public ::testing::WithParamInterface<FrameCase> {
protected:
    QImage paintCellByCell(TerminalPainter& painter) const
    {
        const TerminalPainter::Style look = style();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter qp(&image);
        qp.setCompositionMode(QPainter::CompositionMode_Source);
        qp.fillRect(image.rect(), view->emulator().isReverseVideo() ? look.foreground : look.background);
        qp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const qreal width = look.cellSize.width();
        const qreal height = look.cellSize.height();
        const std::optional<TerminalSelection::Range> selection = view->selectionRange();
        for (int row = 0; row < view->rows(); ++row) {
            const TerminalLine* line = view->viewportLine(row);
            if (!line)
                continue;
            const int columns = std::min(line->columns(), view->columns());
            const auto lookAt = [&](int column) {
                return TerminalPainter::cellLook(*view, look, *line, column, {view->bufferLineAt(row), column}, selection);
            };
            for (int column = 0; column < columns; ++column) {
                const TerminalPainter::CellLook cell = lookAt(column);
                if (!cell.defaultBackground)
                    qp.fillRect(QRectF(column * width, row * height, width, height), cell.background);
            }
            for (int column = 0; column < columns; ++column) {
                const TerminalCell& cell = line->cell(column);
                const TerminalPainter::CellLook cellLook = lookAt(column);
                const std::u32string characters = line->characters(column);
                const bool wide = cell.has(TerminalAttribute::Wide);
                const bool combined = cell.has(TerminalAttribute::Combined);
                if (cell.isWideTail() || cellLook.textHidden || characters.empty() || (!combined && characters.front() <= 0x20))
                    continue;
                const bool bold = cell.has(TerminalAttribute::Bold);
                const bool italic = cell.has(TerminalAttribute::Italic);
                const int variant = (bold ? 1 : 0) | (italic ? 2 : 0);
                if (painter.drawsFromCache(characters, wide, combined)) {
                    qp.drawImage(QPointF(column * width, row * height),
                                 painter.glyphImage(characters, variant, cellLook.foreground, wide ? 2 : 1, 1.0));
                    continue;
                }
                QFont font = look.font;
                font.setBold(bold);
                font.setItalic(italic);
                const QRawFont raw = QRawFont::fromFont(font);
                QGlyphRun glyph;
                glyph.setRawFont(raw);
                glyph.setGlyphIndexes(raw.glyphIndexesForString(QString(QChar(static_cast<char16_t>(characters.front())))));
                glyph.setPositions({QPointF(0, 0)});
                qp.setPen(cellLook.foreground);
                qp.drawGlyphRun(QPointF(column * width, row * height + look.ascent), glyph);
            }
        }
        return image;
    }
};

TEST_P(TerminalPainterFrameTest, DrawsRunsAsCellByCell)
{
    view->feed("\x1b[?25l");
    view->feedText(GetParam().text);
    if (!GetParam().selected.isEmpty()) {
        ASSERT_TRUE(view->findNext(GetParam().selected));
    }
    TerminalPainter painter(style());
    const QImage expected = paintCellByCell(painter);
    // Twice: the second frame comes from what the first one left cached.
    for (int frame = 0; frame < 2; ++frame) {
        const QImage image = paint(painter);
        ASSERT_EQ(image.size(), expected.size());
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                    first = QPoint(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << "frame " << frame << ", first at " << first.x() << "," << first.y() << " (cell "
                                << static_cast<int>(first.y() / view->cellSize().height()) << ","
                                << static_cast<int>(first.x() / view->cellSize().width()) << ")";
    }
}

QString colouredWords()
{
    QString text;
    for (int word = 0; word < 9; ++word)
        text += QStringLiteral("\x1b[38;5;%1m%2 ").arg(word * 29 % 256).arg(QStringLiteral("ab!~").left(word % 4 + 1));
    return text + QStringLiteral("\x1b[m");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TerminalPainterFrameTest,
    ::testing::Values(
        FrameCase{"ColouredWords", colouredWords() + QStringLiteral("\r\n") + colouredWords(), {}},
        FrameCase{"JumpsAndUnwrittenCells",
                  QStringLiteral("\x1b[1;3H\x1b[38;5;196mred\x1b[2;15H\x1b[38;5;46mgreen\x1b[1;10H\x1b[38;2;1;2;255mblue\x1b[4;1Hx"), {}},
        FrameCase{"Backgrounds",
                  QStringLiteral("\x1b[41mred\x1b[m plain \x1b[48;5;33;38;5;226m on blue \x1b[7mrev\x1b[27m\x1b[m\r\n\x1b[42m  \x1b[m"),
                  {}},
        FrameCase{"Styles",
                  QStringLiteral("\x1b[1mbold\x1b[22;3mital\x1b[1mboth\x1b[m\r\n\x1b[2mfaint\x1b[22;31m red \x1b[2mfaint\x1b[m n\r\n"
                                 "\x1b[2mfaint\x1b[8mhidden\x1b[28mshown\x1b[m"),
                  {}},
        FrameCase{"WideAndEmoji",
                  QStringLiteral("a\x1b[31m\u4E2D\u6587b\x1b[m\U0001F600c \u2500\u2500\u2500\x1b[32md\u2502e\x1b[m\r\nr\u00E9sum\u00E9 x\u0301y"),
                  {}},
        FrameCase{"Selection", colouredWords() + QStringLiteral("\r\nsome \x1b[44mselected\x1b[m words"), QStringLiteral("cted w")},
        FrameCase{"ReverseVideo", QStringLiteral("\x1b[?5h") + colouredWords() + QStringLiteral("\r\n\x1b[43mbg\x1b[7mrev\x1b[m"), {}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// Every attribute the screen model keeps, one per row, drawn into an image. Underlines are
// red (SGR 58) where the case says so, to tell them from the text.
class TerminalPainterAttributeTest : public TerminalPainterTest {
protected:
    void SetUp() override
    {
        TerminalPainterTest::SetUp();
        const QSizeF cell = view->cellSize();
        view->resize(static_cast<int>(std::ceil(cell.width() * 20)) + 1, static_cast<int>(cell.height() * 14) + 1);
        ASSERT_EQ(view->rows(), 14);
        view->feed(QByteArray("\x1b[2mfaint\x1b[m text\r\n"
                              "\x1b[8mhidden\x1b[m\r\n"
                              "\x1b[53mover\x1b[m\r\n"
                              "\x1b[9mstrike\x1b[m\r\n"
                              "\x1b[4;58;2;255;0;0msingle\x1b[m\r\n"
                              "\x1b[4:2;58;2;255;0;0mdouble\x1b[m\r\n"
                              "\x1b[4:3;58;2;255;0;0mcurly\x1b[m\r\n"
                              "\x1b[4:4;58;2;255;0;0mdotted\x1b[m\r\n"
                              "\x1b[4:5;58;2;255;0;0mdashed\x1b[m\r\n"
                              "\x1b[4mplain\x1b[m\r\n"
                              "\x1b[5mblink\x1b[m\r\n"
                              "\x1b]8;;https://example.org/\x1b\\link\x1b]8;;\x1b\\\r\n"
                              "\x1b[4:3;58;5;196m\xe4\xb8\xad\xe6\x96\x87\x1b[m"));
    }

    static bool isRed(QColor pixel) { return pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60; }

    // Pixels of one pixel row of a row's cells [column, column + cells) for which `test` holds.
    template <typename Test>
    int count(const QImage& image, int row, int column, int cells, int y, Test test) const
    {
        const QRect area = view->cellRect({row, column}).united(view->cellRect({row, column + cells - 1})).toRect();
        int n = 0;
        for (int x = area.left(); x < area.left() + area.width(); ++x)
            n += test(image.pixelColor(x, area.top() + y)) ? 1 : 0;
        return n;
    }
    int width(int cells) const { return static_cast<int>(std::lround(view->cellSize().width() * cells)); }
};

TEST_F(TerminalPainterAttributeTest, DrawsEachAttribute)
{
    TerminalPainter painter(style());
    const QImage image = paint(painter);
    if (qEnvironmentVariableIsSet("QUILLORA_PAINTER_IMAGE"))
        image.save(qEnvironmentVariable("QUILLORA_PAINTER_IMAGE"));
    const TerminalDecorations& decorations = painter.decorations();
    using Underline = TerminalDecorations::Underline;
    const QColor foreground = view->foregroundColor();
    const auto isForeground = [&](QColor pixel) { return pixel == foreground; };

    // Faint text is drawn halfway to the background: no pixel brighter than that.
    const QColor faint((230 + 10) / 2, (230 + 20) / 2, (230 + 30) / 2);
    int brightest = 0;
    int faintInk = 0;
    for (int y = 0; y < view->cellSize().height(); ++y) {
        faintInk += count(image, 0, 0, 5, y, [&](QColor p) { return std::abs(p.red() - faint.red()) <= 4 && std::abs(p.blue() - faint.blue()) <= 4; });
        count(image, 0, 0, 5, y, [&](QColor p) { brightest = std::max(brightest, p.red()); return false; });
    }
    EXPECT_GT(faintInk, 10) << "faint text in the faint colour";
    EXPECT_LE(brightest, faint.red() + 4) << "faint text drawn brighter than faint";
    EXPECT_GT(inkIn(image, 0, 6, 4).inked, 20) << "plain text after it";

    // Concealed text leaves its cells empty, yet a selection copies it.
    EXPECT_EQ(inkIn(image, 1, 0, 6).inked, 0);
    view->selectAll();
    EXPECT_TRUE(view->selectedText().contains(QStringLiteral("hidden")));
    view->clearSelection();

    struct Band {
        const char* what;
        int row;
        int cells;
        TerminalDecorations::Band band;
        bool red;
    };
    const Band solid[] = {
        {"overline", 2, 4, decorations.overline(), false},
        {"strike-through", 3, 6, decorations.strike(), false},
        {"single underline", 4, 6, decorations.underline(Underline::Single).band[0], true},
        {"first line of a double underline", 5, 6, decorations.underline(Underline::Double).band[0], true},
        {"second line of a double underline", 5, 6, decorations.underline(Underline::Double).band[1], true},
        {"underline in the text's colour", 9, 5, decorations.underline(Underline::Single).band[0], false},
        {"hyperlink, not hovered: dashed", 11, 4, decorations.underline(Underline::Dashed).band[0], false},
    };
    for (const Band& c : solid) {
        SCOPED_TRACE(c.what);
        const auto wanted = [&](QColor p) { return c.red ? isRed(p) : isForeground(p); };
        const int drawn = count(image, c.row, 0, c.cells, c.band.top, wanted);
        if (c.band.pattern == Underline::Dashed) {
            EXPECT_GT(drawn, width(c.cells) / 2);
            EXPECT_LT(drawn, width(c.cells) * 5 / 6 + 2);
        } else {
            EXPECT_EQ(drawn, width(c.cells)) << "the line runs across every cell";
        }
        EXPECT_EQ(count(image, c.row, c.cells + 1, 3, c.band.top, wanted), 0) << "and stops with the text";
    }
    // Between the two lines of the double underline.
    EXPECT_LT(count(image, 5, 0, 6, decorations.underline(Underline::Double).band[0].top + 1, isRed), width(6) / 4);

    // Patterned underlines: about the share of the pixels their pattern covers.
    const int dotted = count(image, 7, 0, 6, decorations.underline(Underline::Dotted).band[0].top, isRed);
    EXPECT_NEAR(dotted, width(6) / 2, 2) << "dots";
    const int dashed = count(image, 8, 0, 6, decorations.underline(Underline::Dashed).band[0].top, isRed);
    EXPECT_NEAR(dashed, width(6) * 4 / 6, 3) << "dashes";
    // A curly line: red in every pixel column of its band, on different rows along the way.
    const TerminalDecorations::Band curly = decorations.underline(Underline::Curly).band[0];
    const auto reddish = [](QColor p) { return p.red() > 90 && p.green() < 60; };
    int columnsInked = 0;
    std::set<int> crests;
    const QRect curlyCells = view->cellRect({6, 0}).united(view->cellRect({6, 4})).toRect();
    for (int x = curlyCells.left(); x < curlyCells.left() + width(5); ++x) {
        int reddest = -1;
        int best = 0;
        for (int y = 0; y < curly.height; ++y) {
            const QColor p = image.pixelColor(x, curlyCells.top() + curly.top + y);
            if (reddish(p) && p.red() > best) {
                best = p.red();
                reddest = y;
            }
        }
        columnsInked += reddest >= 0 ? 1 : 0;
        crests.insert(reddest);
    }
    EXPECT_EQ(columnsInked, width(5)) << "the wave is unbroken";
    EXPECT_GE(crests.size(), 2u) << "the wave goes up and down";
    // A wide character carries its curly underline across both of its cells.
    EXPECT_GE(count(image, 12, 0, 4, curly.top + curly.height / 2, reddish) + count(image, 12, 0, 4, curly.top, reddish), width(4) / 2);

    // Blinking text, shown in this phase.
    EXPECT_GT(inkIn(image, 10, 0, 5).inked, 20);
}

TEST_F(TerminalPainterAttributeTest, BlinkingTextHidesAndShowsWhileTheWindowIsActive)
{
    TerminalPainter painter(style());
    TerminalBlinker& blinker = view->blinker();
    paint(painter);
    EXPECT_EQ(blinker.blinkingRowCount(), 1) << "the painter reports the row that blinks";
    EXPECT_FALSE(blinker.isTextTimerActive()) << "no blinking while the window is inactive";

    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_TRUE(blinker.isTextTimerActive());
    clock.advance(TerminalBlinker::textInterval);
    EXPECT_FALSE(blinker.isTextShown());
    QImage image = paint(painter);
    EXPECT_EQ(inkIn(image, 10, 0, 5).inked, 0) << "hidden in the second half of the period";
    EXPECT_GT(inkIn(image, 9, 0, 5).inked, 20) << "the rest stays";
    clock.advance(TerminalBlinker::textInterval);
    image = paint(painter);
    EXPECT_GT(inkIn(image, 10, 0, 5).inked, 20);

    // Once no row blinks, no timer runs.
    view->feed(QByteArray("\x1b[11;1H\x1b[2K"));
    paint(painter);
    EXPECT_EQ(blinker.blinkingRowCount(), 0);
    EXPECT_FALSE(blinker.isTextTimerActive());
}

TEST_F(TerminalPainterAttributeTest, CtrlOverALinkUnderlinesItSolidAndShowsAPointingHand)
{
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const QPointF onLink = view->cellRect({11, 1}).center();
    const auto move = [&](QPointF at, Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(view.get(), &event);
    };
    const auto key = [&](QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_Control, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    };
    move(onLink, Qt::NoModifier);
    EXPECT_EQ(view->hoveredHyperlink(), 0u) << "not without Ctrl";
    EXPECT_FALSE(view->hasMouseTracking()) << "the mouse is followed only while Ctrl is down";
    key(QEvent::KeyPress);
    EXPECT_TRUE(view->hasMouseTracking());
    move(onLink, Qt::ControlModifier);
    EXPECT_NE(view->hoveredHyperlink(), 0u);
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);

    TerminalPainter painter(style());
    const QImage image = paint(painter);
    const int top = painter.decorations().underline(TerminalDecorations::Underline::Single).band[0].top;
    EXPECT_EQ(count(image, 11, 0, 4, top, [&](QColor p) { return p == view->foregroundColor(); }), width(4)) << "solid while hovered";

    move(view->cellRect({3, 1}).center(), Qt::ControlModifier);
    EXPECT_EQ(view->hoveredHyperlink(), 0u) << "off the link";
    EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
    move(onLink, Qt::ControlModifier);
    EXPECT_NE(view->hoveredHyperlink(), 0u);
    key(QEvent::KeyRelease);
    EXPECT_EQ(view->hoveredHyperlink(), 0u) << "Ctrl let go";
    EXPECT_FALSE(view->hasMouseTracking());
    // A program that takes the mouse gets Ctrl+moves itself: no link is marked.
    view->feed(QByteArray("\x1b[?1000h"));
    key(QEvent::KeyPress);
    move(onLink, Qt::ControlModifier);
    EXPECT_EQ(view->hoveredHyperlink(), 0u);
}

TEST_F(TerminalPainterAttributeTest, DrawsTheCursorInItsShapeAndBlinksItWhileFocused)
{
    view->setCaretColor(QColor(0, 200, 0));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    view->feed(QByteArray("\x1b[14;10H"));
    const QRect cell = view->cellRect({13, 9}).toRect();
    const auto caret = [&](const QImage& image, int x, int y) { return image.pixelColor(cell.left() + x, cell.top() + y) == QColor(0, 200, 0); };
    struct Case {
        const char* sequence;
        int x; // a point that only this shape covers
        int y;
        bool blinks;
    };
    const Case cases[] = {
        {"\x1b[2 q", cell.width() / 2, cell.height() / 2, false},
        {"\x1b[1 q", cell.width() / 2, cell.height() / 2, true},
        {"\x1b[4 q", cell.width() / 2, cell.height() - 1, false},
        {"\x1b[6 q", 0, cell.height() / 2, false},
        {"\x1b[5 q", 0, cell.height() / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        view->feed(QByteArray(c.sequence));
        TerminalPainter::Style focused = style();
        focused.caret = QColor(0, 200, 0);
        focused.focused = true;
        TerminalPainter painter(focused);
        QImage image = paint(painter);
        EXPECT_TRUE(caret(image, c.x, c.y));
        EXPECT_EQ(view->blinker().isCursorTimerActive(), c.blinks);
        if (c.x == 0 || c.y == cell.height() - 1) {
            EXPECT_FALSE(caret(image, cell.width() / 2, cell.height() / 2)) << "a bar or an underline, not a block";
        }
        if (!c.blinks)
            continue;
        clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->cursorFlashTime() / 2));
        image = paint(painter);
        EXPECT_FALSE(caret(image, c.x, c.y)) << "hidden in the second half of the period";
        // A key press shows it again and keeps it for a whole half period.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(view.get(), &key);
        EXPECT_TRUE(caret(paint(painter), c.x, c.y));
        clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->cursorFlashTime() / 2 - 1));
        EXPECT_TRUE(caret(paint(painter), c.x, c.y));
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(caret(paint(painter), c.x, c.y));
    }
    // A hidden cursor runs no timer; shown again, it blinks again.
    view->feed(QByteArray("\x1b[?25l"));
    EXPECT_FALSE(view->blinker().isCursorTimerActive());
    view->feed(QByteArray("\x1b[?25h"));
    EXPECT_TRUE(view->blinker().isCursorTimerActive());
    // Without the focus the cursor holds still.
    view->clearFocus();
    EXPECT_FALSE(view->blinker().isCursorTimerActive());
    EXPECT_TRUE(view->blinker().isCursorShown());
}

} // namespace
