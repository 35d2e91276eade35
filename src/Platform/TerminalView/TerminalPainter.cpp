#include "Platform/TerminalView/TerminalPainter.h"

#include "Platform/TerminalView/TerminalImagePainter.h"

#include "Platform/TerminalView/TerminalView.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Characters drawn one per cell even inside a run: they must meet their neighbours exactly.
bool drawsAlone(char32_t character)
{
    return character >= 0x2500 && character <= 0x259F;
}

// Glyph images kept at most; past it the cache starts over (a screen needs far fewer).
constexpr std::size_t glyphCacheLimit = 8192;

} // namespace

std::size_t TerminalPainter::GlyphKeyHash::operator()(const GlyphKey& key) const
{
    std::size_t hash = std::hash<std::u32string>()(key.text);
    hash ^= (static_cast<std::size_t>(key.color) << 8) ^ (static_cast<std::size_t>(key.variant) << 2) ^ key.cells;
    return hash * 0x9E3779B97F4A7C15ull;
}

TerminalPainter::TerminalPainter(Style style) : m_style(std::move(style))
{
    setUpFonts();
}

TerminalPainter::~TerminalPainter() = default;

void TerminalPainter::setStyle(const Style& style)
{
    const bool metricsChanged = style.font != m_style.font || style.cellSize != m_style.cellSize || style.ascent != m_style.ascent;
    m_style = style;
    if (metricsChanged)
        setUpFonts();
}

void TerminalPainter::setUpFonts()
{
    for (int variant = 0; variant < 4; ++variant) {
        QFont font = m_style.font;
        font.setBold(variant & 1);
        font.setItalic(variant & 2);
        // Keep every variant on the grid: a bold face may advance a little wider.
        const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
        if (std::abs(advance - m_style.cellSize.width()) > 0.01)
            font.setLetterSpacing(QFont::AbsoluteSpacing, m_style.cellSize.width() - advance);
        m_fonts[variant] = font;
        m_rawFonts[variant] = QRawFont::fromFont(font);
    }
    m_fallback = std::make_unique<TerminalFontFallback>(m_style.font);
    m_glyphs.clear();
}

const QFont& TerminalPainter::fontFor(bool bold, bool italic) const
{
    return m_fonts[(bold ? 1 : 0) | (italic ? 2 : 0)];
}

void TerminalPainter::paint(QPainter& painter, const QRect& region, const TerminalView& view)
{
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (pixelRatio != m_pixelRatio) {
        m_pixelRatio = pixelRatio;
        m_glyphs.clear();
    }
    if (m_glyphs.size() > glyphCacheLimit)
        m_glyphs.clear();

    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const bool reverse = view.emulator().isReverseVideo();
    painter.fillRect(region, reverse ? m_style.foreground : m_style.background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const qreal height = m_style.cellSize.height();
    const int first = std::max(0, static_cast<int>(std::floor(region.top() / height)));
    const int last = std::min(view.rows() - 1, static_cast<int>(std::floor(region.bottom() / height)));
    for (int row = first; row <= last; ++row)
        paintRow(painter, view, row);
    TerminalImagePainter::paint(painter, view, m_style.cellSize);
    paintCursor(painter, view);
}

bool TerminalPainter::drawsFromCache(const std::u32string& text, bool wide, bool combined)
{
    if (wide || combined || text.size() != 1)
        return true;
    const char32_t character = text.front();
    return drawsAlone(character) || character > 0xFFFF || !m_fallback->primaryHas(character);
}

const QImage& TerminalPainter::glyph(const std::u32string& text, int variant, const QColor& color, int cells, qreal pixelRatio)
{
    GlyphKey key{text, color.rgba(), static_cast<std::uint8_t>(variant), static_cast<std::uint8_t>(cells)};
    const auto found = m_glyphs.find(key);
    if (found != m_glyphs.end())
        return found->second;
    QImage image = renderGlyph(key, pixelRatio);
    return m_glyphs.emplace(std::move(key), std::move(image)).first->second;
}

QImage TerminalPainter::renderGlyph(const GlyphKey& key, qreal pixelRatio)
{
    const QSizeF box(key.cells * m_style.cellSize.width(), m_style.cellSize.height());
    QImage image(static_cast<int>(std::ceil(box.width() * pixelRatio)), static_cast<int>(std::ceil(box.height() * pixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);

    bool found = true;
    const bool bold = key.variant & 1;
    const bool italic = key.variant & 2;
    const char32_t base = key.text.front();
    QFont font;
    if (m_fallback->primaryHas(base)) {
        font = fontFor(bold, italic);
    } else {
        font = m_fallback->fontFor(base, &found);
        font.setBold(bold);
        font.setItalic(italic);
    }
    const QString text = QString::fromUcs4(key.text.data(), static_cast<qsizetype>(key.text.size()));
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(text);
    const qreal height = metrics.ascent() + metrics.descent();

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(QColor::fromRgba(key.color));
    painter.setFont(font);
    if (!found) {
        // No installed font has it: a hollow box in its cells, as fonts draw a missing glyph.
        painter.drawRect(QRectF(1.5, 1.5, box.width() - 3, box.height() - 3));
        return image;
    }
    const qreal scale = advance > 0 && height > 0 ? std::min({1.0, box.width() / advance, box.height() / height}) : 1.0;
    if (scale < 1.0) {
        // Too big for its cells (colour emoji, some CJK faces): shrink it, centred.
        painter.translate((box.width() - advance * scale) / 2, (box.height() - height * scale) / 2);
        painter.scale(scale, scale);
        painter.drawText(QPointF(0, metrics.ascent()), text);
    } else {
        const bool ownFont = m_fallback->primaryHas(base);
        const qreal x = ownFont ? 0 : (box.width() - advance) / 2;
        painter.drawText(QPointF(x, m_style.ascent), text);
    }
    return image;
}

TerminalPainter::CellColors TerminalPainter::cellColors(const TerminalView& view, const Style& style, const TerminalCell& cell,
                                                       BufferPoint point, const std::optional<TerminalSelection::Range>& selection)
{
    const bool reverseVideo = view.emulator().isReverseVideo();
    const bool bold = cell.has(TerminalAttribute::Bold);
    QColor foreground = view.mapColor(cell.foreground, TerminalPalette::Role::Foreground, bold);
    QColor background = view.mapColor(cell.background, TerminalPalette::Role::Background);
    bool defaultBackground = cell.background.isDefault();
    if (reverseVideo && cell.foreground.isDefault())
        foreground = style.background;
    if (reverseVideo && defaultBackground)
        background = style.foreground;
    if (cell.has(TerminalAttribute::Reverse)) {
        std::swap(foreground, background);
        foreground.setAlpha(255);
        defaultBackground = false;
    }
    if (selection && selection->start <= point && point < selection->end) {
        background = style.selection;
        defaultBackground = false;
    }
    return CellColors{foreground, background, defaultBackground && !reverseVideo};
}

QImage TerminalPainter::glyphImage(const std::u32string& text, int variant, const QColor& color, int cells, qreal pixelRatio)
{
    return renderGlyph(GlyphKey{text, color.rgba(), static_cast<std::uint8_t>(variant), static_cast<std::uint8_t>(cells)}, pixelRatio);
}

void TerminalPainter::paintRow(QPainter& painter, const TerminalView& view, int viewportRow)
{
    const TerminalLine* line = view.viewportLine(viewportRow);
    if (!line)
        return;
    const int bufferLine = view.bufferLineAt(viewportRow);
    const std::optional<TerminalSelection::Range> selection = view.selectionRange();
    const qreal width = m_style.cellSize.width();
    const qreal cellHeight = m_style.cellSize.height();
    const qreal top = viewportRow * cellHeight;
    const qreal baseline = top + m_style.ascent;
    const int columns = std::min(line->columns(), view.columns());

    const auto colorsOf = [&](const TerminalCell& cell, int column) {
        return cellColors(view, m_style, cell, BufferPoint{bufferLine, column}, selection);
    };

    // Backgrounds, merged into runs of one colour.
    int runStart = 0;
    QColor runColor;
    bool runVisible = false;
    const auto flushBackground = [&](int end) {
        if (runVisible && end > runStart)
            painter.fillRect(QRectF(runStart * width, top, (end - runStart) * width, cellHeight), runColor);
    };
    for (int column = 0; column < columns; ++column) {
        const CellColors colors = colorsOf(line->cell(column), column);
        const bool visible = !colors.defaultBackground;
        if (visible != runVisible || (visible && colors.background != runColor)) {
            flushBackground(column);
            runStart = column;
            runColor = colors.background;
            runVisible = visible;
        }
    }
    flushBackground(columns);

    const auto decorate = [&](qreal x, qreal length, std::uint16_t style) {
        if (style & TerminalAttribute::UnderlineMask)
            painter.drawLine(QPointF(x, baseline + 1.5), QPointF(x + length, baseline + 1.5));
        if (style & TerminalAttribute::Strike)
            painter.drawLine(QPointF(x, top + cellHeight / 2), QPointF(x + length, top + cellHeight / 2));
    };

    // Text, in runs of one style.
    QString text;
    int textStart = 0;
    QColor textColor;
    std::uint16_t textStyle = 0;
    bool textVisible = false;
    const auto flushText = [&] {
        if (!textVisible) {
            text.clear();
            return;
        }
        // The grid fixes every glyph's place, so the run needs no shaping: the font's glyph for
        // each character, one cell apart.
        const int variant = (textStyle & TerminalAttribute::Bold ? 1 : 0) | (textStyle & TerminalAttribute::Italic ? 2 : 0);
        const QRawFont& raw = m_rawFonts[variant];
        painter.setPen(textColor);
        const QPointF origin(textStart * width, baseline);
        QList<quint32> indexes = raw.glyphIndexesForString(text);
        if (indexes.size() == text.size()) {
            QList<QPointF> positions(indexes.size());
            for (qsizetype i = 0; i < positions.size(); ++i)
                positions[i] = QPointF(static_cast<qreal>(i) * width, 0);
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(indexes);
            run.setPositions(positions);
            painter.drawGlyphRun(origin, run);
        } else {
            painter.setFont(m_fonts[variant]);
            painter.drawText(origin, text);
        }
        decorate(origin.x(), text.size() * width, textStyle);
        text.clear();
        textVisible = false;
    };
    std::u32string characters;
    for (int column = 0; column < columns; ++column) {
        const TerminalCell& cell = line->cell(column);
        if (cell.isWideTail())
            continue;
        const CellColors colors = colorsOf(cell, column);
        const std::uint16_t style = cell.attributes() & (TerminalAttribute::Bold | TerminalAttribute::Italic | TerminalAttribute::UnderlineMask | TerminalAttribute::Strike);
        const char32_t character = cell.character();
        const bool wide = cell.has(TerminalAttribute::Wide);
        const bool combined = cell.has(TerminalAttribute::Combined);
        if (!text.isEmpty() && (colors.foreground != textColor || style != textStyle || column != textStart + text.size()))
            flushText();
        if (wide || combined || (character > 0x7E && drawsFromCache({character}, false, false))) {
            flushText();
            characters = line->characters(column);
            if (characters.empty())
                continue;
            const int cells = wide ? 2 : 1;
            const int variant = (cell.has(TerminalAttribute::Bold) ? 1 : 0) | (cell.has(TerminalAttribute::Italic) ? 2 : 0);
            painter.drawImage(QPointF(column * width, top), glyph(characters, variant, colors.foreground, cells, m_pixelRatio));
            if (style & (TerminalAttribute::UnderlineMask | TerminalAttribute::Strike)) {
                painter.setPen(colors.foreground);
                decorate(column * width, cells * width, style);
            }
            continue;
        }
        if (text.isEmpty()) {
            textStart = column;
            textColor = colors.foreground;
            textStyle = style;
        }
        if (character > 0x20 || (style & (TerminalAttribute::UnderlineMask | TerminalAttribute::Strike)))
            textVisible = true;
        text += character == 0 ? QChar(u' ') : QChar(static_cast<char16_t>(character));
    }
    flushText();
}

void TerminalPainter::paintCursor(QPainter& painter, const TerminalView& view)
{
    const TerminalEmulator& emulator = view.emulator();
    if (!emulator.isCursorVisible())
        return;
    const ScreenPoint cursor = emulator.cursorPosition();
    const int viewportRow = cursor.row + view.scrollOffset();
    if (viewportRow >= view.rows())
        return;
    const QRectF cell = view.cellRect({viewportRow, cursor.column});
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    switch (emulator.cursorShape()) {
    case TerminalCursorShape::Underline:
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), m_style.caret);
        return;
    case TerminalCursorShape::Bar:
        painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), m_style.caret);
        return;
    case TerminalCursorShape::Block:
        break;
    }
    if (!m_style.focused) {
        painter.setPen(m_style.caret);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.fillRect(cell, m_style.caret);
    const TerminalLine& line = emulator.screenLine(cursor.row);
    const std::u32string characters = line.characters(cursor.column);
    if (characters.empty())
        return;
    const TerminalCell& under = line.cell(cursor.column);
    QColor text = m_style.background;
    text.setAlpha(255);
    const bool bold = under.has(TerminalAttribute::Bold);
    const bool italic = under.has(TerminalAttribute::Italic);
    if (drawsFromCache(characters, under.has(TerminalAttribute::Wide), under.has(TerminalAttribute::Combined))) {
        // The caret covers one cell; a wide character shows its first half there.
        painter.save();
        painter.setClipRect(cell);
        const int cells = under.has(TerminalAttribute::Wide) ? 2 : 1;
        painter.drawImage(cell.topLeft(), glyph(characters, (bold ? 1 : 0) | (italic ? 2 : 0), text, cells, m_pixelRatio));
        painter.restore();
        return;
    }
    painter.setFont(fontFor(bold, italic));
    painter.setPen(text);
    painter.drawText(QPointF(cell.left(), cell.top() + m_style.ascent),
                     QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size())));
}
