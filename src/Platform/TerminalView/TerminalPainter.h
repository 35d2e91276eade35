#pragma once

#include "Platform/Terminal/TerminalCoordinates.h"
#include "Platform/Terminal/TerminalSelection.h"
#include "Platform/TerminalView/TerminalDecorations.h"
#include "Platform/TerminalView/TerminalFontFallback.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QRect>
#include <QSizeF>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;
class TerminalView;
class TerminalLine;

// Draws the visible rows of a TerminalView with QPainter (the "cpu" renderer): cell
// backgrounds, text in runs of equal style with its decorations (underlines in five styles and
// their colour, strike-through, overline; TerminalDecorations places them), faint, concealed
// and blinking text, the images, the selection and the cursor in its shape.
//
// Runs of narrow characters of the terminal's font are drawn as one run of the font's glyphs,
// one cell apart, without shaping; their blank cells take no glyph. Everything else — wide (CJK,
// emoji) and combined characters, line-drawing characters, and characters the terminal's font
// lacks — is drawn from a cache of small images, one per character, style and colour, rendered
// once in the font that has the character (a colour-emoji font for emoji) and fitted to its one
// or two cells. The painter lives as long as its view's font, so fonts are looked up and glyphs
// rendered once, not per frame. As it draws a row it tells the view's TerminalBlinker whether
// the row blinks.
class TerminalPainter {
public:
    struct Style {
        QFont font;
        QSizeF cellSize;
        qreal ascent = 0;
        QColor foreground;
        QColor background;
        QColor caret;
        QColor selection;
        bool focused = false;
    };

    explicit TerminalPainter(Style style);
    ~TerminalPainter();

    // Colours and focus change freely; a different font or cell size drops the caches.
    void setStyle(const Style& style);
    const Style& style() const { return m_style; }

    // Paints the rows that intersect `region` (widget coordinates).
    void paint(QPainter& painter, const QRect& region, const TerminalView& view);

    // How a cell is drawn: its colours (its own, reverse video, the Reverse attribute, faint
    // and the selection applied; `defaultBackground` when the view's background shows
    // through), whether its text is hidden (concealed, or blinking and in the hidden phase),
    // and its decorations.
    struct CellLook {
        QColor foreground;
        QColor background;
        bool defaultBackground = true;
        bool textHidden = false;
        // The cell blinks (SGR 5 or 6), whichever phase the blinking is in.
        bool blinks = false;
        TerminalDecorations::Underline underline = TerminalDecorations::Underline::None;
        QColor underlineColor;
        bool strike = false;
        bool overline = false;

        bool isDecorated() const { return underline != TerminalDecorations::Underline::None || strike || overline; }
        // Whether two cells may share a run of text: the same colour, visibility and decorations.
        bool drawsLike(const CellLook& other) const
        {
            return foreground == other.foreground && textHidden == other.textHidden && underline == other.underline
                && strike == other.strike && overline == other.overline
                && (underline == TerminalDecorations::Underline::None || underlineColor == other.underlineColor);
        }
    };
    static CellLook cellLook(const TerminalView& view, const Style& style, const TerminalLine& line, int column, BufferPoint point,
                             const std::optional<TerminalSelection::Range>& selection);
    // Whether the cursor is drawn in this frame, and where: not while it is hidden, scrolled
    // out of view or in the hidden phase of its blinking.
    static std::optional<ViewportPoint> cursorCell(const TerminalView& view);
    const TerminalDecorations& decorations() const { return m_decorations; }
    // Whether a cell's characters are drawn one by one from a glyph image rather than in a run
    // of the terminal font.
    bool drawsFromCache(const std::u32string& text, bool wide, bool combined);
    // A character's glyph fitted to `cells` cells: `variant` is 1 for bold plus 2 for italic.
    QImage glyphImage(const std::u32string& text, int variant, const QColor& color, int cells, qreal pixelRatio);

    // Glyph images held (for tests and measurements).
    std::size_t cachedGlyphCount() const { return m_glyphs.size(); }
    TerminalFontFallback& fontFallback() { return *m_fallback; }

private:
    struct GlyphKey {
        std::u32string text;
        QRgb color = 0;
        std::uint8_t variant = 0;
        std::uint8_t cells = 1;
        bool operator==(const GlyphKey& other) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& key) const;
    };

    void setUpFonts();
    const QFont& fontFor(bool bold, bool italic) const;
    quint32 glyphIndex(int variant, char32_t character) const;
    enum class RowParts { Backgrounds, Text, Both };
    void paintRow(QPainter& painter, const TerminalView& view, int viewportRow, RowParts parts);
    void paintCursor(QPainter& painter, const TerminalView& view);
    void paintDecorations(QPainter& painter, int firstColumn, int endColumn, qreal top, const CellLook& look);
    const QImage& tintedTile(TerminalDecorations::Underline pattern, const QColor& color);
    const QImage& glyph(const std::u32string& text, int variant, const QColor& color, int cells, qreal pixelRatio);
    QImage renderGlyph(const GlyphKey& key, qreal pixelRatio);

    Style m_style;
    QFont m_fonts[4];
    QRawFont m_rawFonts[4];
    // The terminal font's glyph for each ASCII character, by variant: text is mostly ASCII, and
    // the font need not be asked again for it in every frame.
    std::array<quint32, 128> m_asciiGlyphs[4] = {};
    // The run of text being drawn: its glyphs and their places, kept to be refilled run after
    // run without allocating.
    std::vector<quint32> m_runGlyphs;
    std::vector<QPointF> m_runPositions;
    QGlyphRun m_glyphRun;
    std::unique_ptr<TerminalFontFallback> m_fallback;
    std::unordered_map<GlyphKey, QImage, GlyphKeyHash> m_glyphs;
    TerminalDecorations m_decorations;
    // Tiles of patterned underlines in the colours drawn, by pattern and colour.
    std::unordered_map<quint64, QImage> m_tiles;
    qreal m_pixelRatio = 1.0;
};
