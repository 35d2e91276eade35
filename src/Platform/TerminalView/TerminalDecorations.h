#pragma once

#include <QFont>
#include <QImage>
#include <QSizeF>

#include <cstdint>

struct TerminalCell;
struct TerminalCellStyle;

// Where the lines drawn with text go in a cell — the underline in its five styles, the
// strike-through and the overline — shared by both renderers so that they draw them alike,
// pixel for pixel.
//
// Every decoration is a band across the cells it covers: a whole number of pixel rows, placed
// from the cell's top. A band is either solid (filled with the colour) or patterned: filled with
// a small tile repeated from the view's left edge, so that a dotted, dashed or curly line runs on
// unbroken from one cell (or run of cells) to the next wherever a renderer starts it.
class TerminalDecorations {
public:
    enum class Underline : std::uint8_t { None, Single, Double, Curly, Dotted, Dashed };

    struct Band {
        int top = 0; // pixels below the cell's top
        int height = 0;
        // Single for a solid band; Curly, Dotted or Dashed for one filled with that tile.
        Underline pattern = Underline::Single;
        bool isPatterned() const { return pattern == Underline::Curly || pattern == Underline::Dotted || pattern == Underline::Dashed; }
    };
    // One band, or two for a double underline.
    struct Bands {
        Band band[2];
        int count = 0;
    };

    TerminalDecorations() = default;
    TerminalDecorations(const QFont& font, QSizeF cellSize, qreal ascent);

    int thickness() const { return m_thickness; }
    Bands underline(Underline style) const;
    Band strike() const { return {m_strikeTop, m_thickness, Underline::Single}; }
    Band overline() const { return {0, m_thickness, Underline::Single}; }

    // The tile of a patterned band (Curly, Dotted or Dashed): one period wide and the band
    // high, in device pixels at `pixelRatio` (which the image carries), white with the
    // coverage in its alpha. A null image for any other style.
    QImage tile(Underline pattern, qreal pixelRatio) const;

    // The left edge of a column in whole pixels, so that bands of neighbouring runs meet
    // without a gap or an overlap whatever the cell width.
    static int columnEdge(int column, qreal cellWidth);

    // The underline a cell is drawn with: its own (SGR 4 and its styles), else, for a cell of a
    // hyperlink, a dashed one — solid while that link is `hoveredLink` (pointed at with Ctrl
    // held; 0 for none).
    static Underline underlineOf(const TerminalCell& cell, const TerminalCellStyle& style, std::uint32_t hoveredLink);

private:
    QSizeF m_cellSize{8, 16};
    int m_thickness = 1;
    int m_underlineTop = 14;
    int m_curlyHeight = 3;
    int m_strikeTop = 8;
};
