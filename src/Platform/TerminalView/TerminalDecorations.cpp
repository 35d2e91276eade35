#include "Platform/TerminalView/TerminalDecorations.h"

#include "Platform/Terminal/TerminalCell.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Dots are as long as the line is thick, with as much space between them; dashes are four
// thicknesses long with two between them.
constexpr int dashLength = 4;
constexpr int dashPeriod = 6;

} // namespace

TerminalDecorations::TerminalDecorations(const QFont& font, QSizeF cellSize, qreal ascent) : m_cellSize(cellSize)
{
    const QFontMetricsF metrics(font);
    const int cellHeight = std::max(1, static_cast<int>(std::floor(cellSize.height())));
    m_thickness = std::clamp(static_cast<int>(std::lround(metrics.lineWidth())), 1, std::max(1, cellHeight / 8));
    const int t = m_thickness;
    // One wave per cell, about a quarter of a cell high, never flatter than three thicknesses.
    m_curlyHeight = std::max(3 * t, static_cast<int>(std::lround(cellSize.width() / 4)));
    // The underline starts one thickness below the baseline; where the cell's descent is too
    // short for a double or curly line it moves up, as far as the top of the cell.
    const int deepest = std::max(3 * t, m_curlyHeight);
    m_underlineTop = std::clamp(static_cast<int>(std::lround(ascent)) + t, 0, std::max(0, cellHeight - deepest));
    m_curlyHeight = std::min(m_curlyHeight, cellHeight - m_underlineTop);
    m_strikeTop = std::clamp(static_cast<int>(std::lround(ascent - metrics.strikeOutPos() - t / 2.0)), 0, std::max(0, cellHeight - t));
}

TerminalDecorations::Bands TerminalDecorations::underline(Underline style) const
{
    const int t = m_thickness;
    Bands bands;
    switch (style) {
    case Underline::None: break;
    case Underline::Single:
    case Underline::Dotted:
    case Underline::Dashed:
        bands.band[0] = {m_underlineTop, t, style};
        bands.count = 1;
        break;
    case Underline::Double: {
        const int cellHeight = std::max(1, static_cast<int>(std::floor(m_cellSize.height())));
        bands.band[0] = {m_underlineTop, t, Underline::Single};
        bands.band[1] = {std::min(m_underlineTop + 2 * t, std::max(0, cellHeight - t)), t, Underline::Single};
        bands.count = 2;
        break;
    }
    case Underline::Curly:
        bands.band[0] = {m_underlineTop, m_curlyHeight, Underline::Curly};
        bands.count = 1;
        break;
    }
    return bands;
}

QImage TerminalDecorations::tile(Underline pattern, qreal pixelRatio) const
{
    const int t = m_thickness;
    int period = 0;
    int height = t;
    switch (pattern) {
    case Underline::Dotted: period = 2 * t; break;
    case Underline::Dashed: period = dashPeriod * t; break;
    case Underline::Curly:
        period = std::max(4, static_cast<int>(std::lround(m_cellSize.width())));
        height = m_curlyHeight;
        break;
    default: return {};
    }
    const int width = std::max(1, static_cast<int>(std::lround(period * pixelRatio)));
    const int rows = std::max(1, static_cast<int>(std::lround(height * pixelRatio)));
    const qreal thick = std::max<qreal>(1, t * pixelRatio);
    QImage image(width, rows, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    const auto put = [&image](int x, int y, qreal coverage) {
        const int alpha = std::clamp(static_cast<int>(std::lround(coverage * 255)), 0, 255);
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(alpha, alpha, alpha, alpha);
    };
    if (pattern != Underline::Curly) {
        const int on = pattern == Underline::Dotted ? static_cast<int>(thick) : static_cast<int>(std::lround(dashLength * thick));
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < std::min(on, width); ++x)
                put(x, y, 1);
        return image;
    }
    // A sine wave of one period, its coverage worked out per pixel from the distance of the
    // pixel's centre to the wave's centre line (measured across the line, not straight down,
    // so that the slopes are as thick as the crests).
    const qreal amplitude = std::max<qreal>(0, (rows - thick) / 2);
    const qreal middle = rows / 2.0;
    const qreal step = 2 * std::numbers::pi / width;
    for (int x = 0; x < width; ++x) {
        const qreal phase = (x + 0.5) * step;
        const qreal centre = middle - amplitude * std::cos(phase);
        const qreal slope = amplitude * step * std::sin(phase);
        const qreal across = 1 / std::sqrt(1 + slope * slope);
        for (int y = 0; y < rows; ++y)
            put(x, y, thick / 2 + 0.5 - std::abs(y + 0.5 - centre) * across);
    }
    return image;
}

int TerminalDecorations::columnEdge(int column, qreal cellWidth)
{
    return static_cast<int>(std::lround(column * cellWidth));
}

TerminalDecorations::Underline TerminalDecorations::underlineOf(const TerminalCell& cell, const TerminalCellStyle& style,
                                                                std::uint32_t hoveredLink)
{
    switch (cell.attributes() & TerminalAttribute::UnderlineMask) {
    case TerminalAttribute::UnderlineSingle:
        return style.has(TerminalCellStyle::UnderlineDotted)   ? Underline::Dotted
            : style.has(TerminalCellStyle::UnderlineDashed) ? Underline::Dashed
                                                            : Underline::Single;
    case TerminalAttribute::UnderlineDouble: return Underline::Double;
    case TerminalAttribute::UnderlineCurly: return Underline::Curly;
    default: break;
    }
    if (style.hyperlink == 0)
        return Underline::None;
    return style.hyperlink == hoveredLink ? Underline::Single : Underline::Dashed;
}
