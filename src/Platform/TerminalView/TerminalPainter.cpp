#include "Platform/TerminalView/TerminalPainter.h"

#include "Platform/TerminalView/TerminalBlinker.h"
#include "Platform/TerminalView/TerminalImagePainter.h"
#include "Platform/TerminalView/TerminalView.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

constexpr char32_t emojiPresentationSelector = 0xFE0F;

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
        for (char32_t character = 0; character < 128; ++character) {
            const QChar qchar(static_cast<char16_t>(character));
            quint32 index = 0;
            int count = 1;
            m_rawFonts[variant].glyphIndexesForChars(&qchar, 1, &index, &count);
            m_asciiGlyphs[variant][character] = count == 1 ? index : 0;
        }
    }
    m_fallback = std::make_unique<TerminalFontFallback>(m_style.font);
    m_decorations = TerminalDecorations(m_style.font, m_style.cellSize, m_style.ascent);
    m_glyphs.clear();
    m_tiles.clear();
}

const QFont& TerminalPainter::fontFor(bool bold, bool italic) const
{
    return m_fonts[(bold ? 1 : 0) | (italic ? 2 : 0)];
}

quint32 TerminalPainter::glyphIndex(int variant, char32_t character) const
{
    if (character < 128)
        return m_asciiGlyphs[variant][character];
    const QChar qchar(static_cast<char16_t>(character));
    quint32 index = 0;
    int count = 1;
    m_rawFonts[variant].glyphIndexesForChars(&qchar, 1, &index, &count);
    return count == 1 ? index : 0;
}

void TerminalPainter::paint(QPainter& painter, const QRect& region, const TerminalView& view)
{
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (pixelRatio != m_pixelRatio) {
        m_pixelRatio = pixelRatio;
        m_glyphs.clear();
        m_tiles.clear();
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
    using Layer = TerminalImageLayout::Layer;
    const std::vector<TerminalImageLayout::Item> images = TerminalImageLayout::visibleItems(view, m_style.cellSize);
    TerminalImagePainter::paint(painter, images, Layer::UnderBackgrounds);
    const bool underText = std::any_of(images.begin(), images.end(), [](const auto& item) { return item.layer == Layer::UnderText; });
    if (underText) {
        // Images between the cells' backgrounds and their text: every background first.
        for (int row = first; row <= last; ++row)
            paintRow(painter, view, row, RowParts::Backgrounds);
        TerminalImagePainter::paint(painter, images, Layer::UnderText);
        for (int row = first; row <= last; ++row)
            paintRow(painter, view, row, RowParts::Text);
    } else {
        for (int row = first; row <= last; ++row)
            paintRow(painter, view, row, RowParts::Both);
    }
    TerminalImagePainter::paint(painter, images, Layer::OverText);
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
    // U+FE0F after a character asks for it as an emoji: in colour, even where the terminal's
    // font has a plain glyph for it (a heart, a check mark).
    const bool asEmoji = key.text.size() > 1 && key.text[1] == emojiPresentationSelector;
    const bool ownFont = !asEmoji && m_fallback->primaryHas(base);
    QFont font;
    if (ownFont) {
        font = fontFor(bold, italic);
    } else {
        font = asEmoji ? m_fallback->emojiFontFor(base, &found) : m_fallback->fontFor(base, &found);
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
        const qreal x = ownFont ? 0 : (box.width() - advance) / 2;
        painter.drawText(QPointF(x, m_style.ascent), text);
    }
    return image;
}

TerminalPainter::CellLook TerminalPainter::cellLook(const TerminalView& view, const Style& style, const TerminalLine& line, int column,
                                                   BufferPoint point, const std::optional<TerminalSelection::Range>& selection)
{
    const TerminalCell& cell = line.cell(column);
    const TerminalCellStyle cellStyle = line.style(column);
    const bool reverseVideo = view.emulator().isReverseVideo();
    const bool bold = cell.has(TerminalAttribute::Bold);
    CellLook look;
    look.foreground = view.mapColor(cell.foreground, TerminalPalette::Role::Foreground, bold);
    look.background = view.mapColor(cell.background, TerminalPalette::Role::Background);
    bool defaultBackground = cell.background.isDefault();
    if (reverseVideo && cell.foreground.isDefault())
        look.foreground = style.background;
    if (reverseVideo && defaultBackground)
        look.background = style.foreground;
    if (cell.has(TerminalAttribute::Reverse)) {
        std::swap(look.foreground, look.background);
        look.foreground.setAlpha(255);
        defaultBackground = false;
    }
    if (cellStyle.has(TerminalCellStyle::Faint)) {
        // Halfway to the background the text stands on (before any selection over it).
        const QColor& under = look.background;
        look.foreground = QColor((look.foreground.red() + under.red()) / 2, (look.foreground.green() + under.green()) / 2,
                                 (look.foreground.blue() + under.blue()) / 2);
    }
    if (selection && selection->start <= point && point < selection->end) {
        look.background = style.selection;
        defaultBackground = false;
    }
    look.defaultBackground = defaultBackground && !reverseVideo;
    look.blinks = cell.has(TerminalAttribute::Blink);
    look.textHidden = cellStyle.has(TerminalCellStyle::Invisible) || (look.blinks && !view.blinker().isTextShown());
    look.underline = TerminalDecorations::underlineOf(cell, cellStyle, view.hoveredHyperlink());
    if (look.underline != TerminalDecorations::Underline::None) {
        look.underlineColor = cellStyle.underlineColor.isDefault()
            ? look.foreground
            : view.mapColor(cellStyle.underlineColor, TerminalPalette::Role::Foreground);
    }
    look.strike = cell.has(TerminalAttribute::Strike);
    look.overline = cellStyle.has(TerminalCellStyle::Overline);
    return look;
}

std::optional<ViewportPoint> TerminalPainter::cursorCell(const TerminalView& view)
{
    const TerminalEmulator& emulator = view.emulator();
    if (!emulator.isCursorVisible() || !view.blinker().isCursorShown())
        return std::nullopt;
    const ScreenPoint cursor = emulator.cursorPosition();
    const int viewportRow = cursor.row + view.scrollOffset();
    if (viewportRow >= view.rows())
        return std::nullopt;
    return ViewportPoint{viewportRow, cursor.column};
}

QImage TerminalPainter::glyphImage(const std::u32string& text, int variant, const QColor& color, int cells, qreal pixelRatio)
{
    return renderGlyph(GlyphKey{text, color.rgba(), static_cast<std::uint8_t>(variant), static_cast<std::uint8_t>(cells)}, pixelRatio);
}

void TerminalPainter::paintRow(QPainter& painter, const TerminalView& view, int viewportRow, RowParts parts)
{
    const TerminalLine* line = view.viewportLine(viewportRow);
    if (!line) {
        view.blinker().rowDrawn(viewportRow, false);
        return;
    }
    const int bufferLine = view.bufferLineAt(viewportRow);
    const std::optional<TerminalSelection::Range> selection = view.selectionRange();
    const qreal width = m_style.cellSize.width();
    const qreal cellHeight = m_style.cellSize.height();
    const qreal top = viewportRow * cellHeight;
    const qreal baseline = top + m_style.ascent;
    const int columns = std::min(line->columns(), view.columns());

    // Cells written with one pen look alike: a cell whose attributes, colours, style (beside it,
    // TerminalLine::style()) and selection are those of the cell whose look was worked out last
    // shares that look.
    CellLook lastLook;
    TerminalCell lastCell;
    TerminalCellStyle lastStyle;
    bool lastSelected = false;
    bool haveLast = false;
    constexpr std::uint32_t lookBits = static_cast<std::uint32_t>(TerminalAttribute::PenMask | TerminalAttribute::Styled)
        << TerminalCell::attributeShift;
    const auto lookOf = [&](int column) -> const CellLook& {
        const TerminalCell& cell = line->cell(column);
        const BufferPoint point{bufferLine, column};
        const bool selected = selection && selection->start <= point && point < selection->end;
        const bool styled = cell.has(TerminalAttribute::Styled);
        if (haveLast && ((cell.packed ^ lastCell.packed) & lookBits) == 0 && cell.foreground == lastCell.foreground
            && cell.background == lastCell.background && selected == lastSelected && (!styled || line->style(column) == lastStyle))
            return lastLook;
        lastLook = cellLook(view, m_style, *line, column, point, selection);
        lastCell = cell;
        lastStyle = styled ? line->style(column) : TerminalCellStyle();
        lastSelected = selected;
        haveLast = true;
        return lastLook;
    };

    // Backgrounds, merged into runs of one colour.
    int runStart = 0;
    QColor runColor;
    bool runVisible = false;
    const auto flushBackground = [&](int end) {
        if (runVisible && end > runStart)
            painter.fillRect(QRectF(runStart * width, top, (end - runStart) * width, cellHeight), runColor);
    };
    for (int column = 0; column < columns && parts != RowParts::Text; ++column) {
        const TerminalCell& cell = line->cell(column);
        bool visible = !cell.background.isDefault() || cell.has(TerminalAttribute::Reverse);
        QColor background;
        if (visible || view.emulator().isReverseVideo() || selection) {
            const CellLook look = lookOf(column);
            visible = !look.defaultBackground;
            background = look.background;
        }
        if (visible != runVisible || (visible && background != runColor)) {
            flushBackground(column);
            runStart = column;
            runColor = background;
            runVisible = visible;
        }
    }
    if (parts != RowParts::Text)
        flushBackground(columns);
    if (parts == RowParts::Backgrounds)
        return;

    // Text, in runs of one look, each with its decorations. A run is the cells [textStart,
    // textEnd); it draws the glyphs of its written cells, each at its cell (blank cells draw
    // nothing, so they take no glyph).
    int textStart = 0;
    int textEnd = 0;
    int inkEnd = 0; // one past the run's last cell that is not blank
    CellLook textLook;
    int textVariant = 0;
    bool textVisible = false;
    bool blinks = false;
    const auto flushText = [&] {
        if (textEnd == textStart)
            return;
        // Blank cells at the end of a run draw nothing (unless a decoration runs under them):
        // a short line is a few glyphs, not a screen's width of spaces.
        const int end = textLook.isDecorated() ? textEnd : inkEnd;
        const bool drawn = textVisible && !textLook.textHidden && end > textStart;
        textEnd = textStart;
        if (!drawn) {
            m_runGlyphs.clear();
            m_runPositions.clear();
            return;
        }
        if (!m_runGlyphs.empty()) {
            // The grid fixes every glyph's place, so the run needs no shaping: the font's glyph
            // for each character, one cell apart.
            painter.setPen(textLook.foreground);
            m_glyphRun.setRawFont(m_rawFonts[textVariant]);
            m_glyphRun.setRawData(m_runGlyphs.data(), m_runPositions.data(), static_cast<int>(m_runGlyphs.size()));
            painter.drawGlyphRun(QPointF(textStart * width, baseline), m_glyphRun);
            m_runGlyphs.clear();
            m_runPositions.clear();
        }
        paintDecorations(painter, textStart, end, top, textLook);
    };
    std::u32string characters;
    for (int column = 0; column < columns; ++column) {
        const TerminalCell& cell = line->cell(column);
        if (cell.isWideTail())
            continue;
        const CellLook& look = lookOf(column);
        const int variant = (cell.has(TerminalAttribute::Bold) ? 1 : 0) | (cell.has(TerminalAttribute::Italic) ? 2 : 0);
        const char32_t character = cell.character();
        const bool wide = cell.has(TerminalAttribute::Wide);
        const bool combined = cell.has(TerminalAttribute::Combined);
        const bool drawn = character > 0x20 || combined || look.isDecorated();
        blinks = blinks || (look.blinks && drawn);
        if (textEnd > textStart && (!look.drawsLike(textLook) || variant != textVariant || column != textEnd))
            flushText();
        if (wide || combined || (character > 0x7E && drawsFromCache({character}, false, false))) {
            flushText();
            if (look.textHidden)
                continue;
            characters = line->characters(column);
            if (characters.empty())
                continue;
            const int cells = wide ? 2 : 1;
            painter.drawImage(QPointF(column * width, top), glyph(characters, variant, look.foreground, cells, m_pixelRatio));
            paintDecorations(painter, column, column + cells, top, look);
            continue;
        }
        if (textEnd == textStart) {
            textStart = column;
            textEnd = column;
            inkEnd = column;
            textLook = look;
            textVariant = variant;
            textVisible = false;
        }
        if (drawn)
            textVisible = true;
        ++textEnd;
        if (character != 0 && character != u' ') {
            inkEnd = textEnd;
            m_runGlyphs.push_back(glyphIndex(variant, character));
            m_runPositions.emplace_back(static_cast<qreal>(column - textStart) * width, 0);
        }
    }
    flushText();
    view.blinker().rowDrawn(viewportRow, blinks);
}

void TerminalPainter::paintDecorations(QPainter& painter, int firstColumn, int endColumn, qreal top, const CellLook& look)
{
    if (!look.isDecorated() || look.textHidden)
        return;
    const int left = TerminalDecorations::columnEdge(firstColumn, m_style.cellSize.width());
    const int right = TerminalDecorations::columnEdge(endColumn, m_style.cellSize.width());
    const int cellTop = static_cast<int>(std::lround(top));
    const auto fill = [&](const TerminalDecorations::Band& band, const QColor& color) {
        const QRect rect(left, cellTop + band.top, right - left, band.height);
        if (!band.isPatterned()) {
            painter.fillRect(rect, color);
            return;
        }
        // The tile repeats from the view's left edge, as the GPU renderer repeats it.
        painter.setBrushOrigin(0, rect.top());
        painter.fillRect(rect, QBrush(tintedTile(band.pattern, color)));
    };
    const TerminalDecorations::Bands underline = m_decorations.underline(look.underline);
    for (int i = 0; i < underline.count; ++i)
        fill(underline.band[i], look.underlineColor);
    if (look.strike)
        fill(m_decorations.strike(), look.foreground);
    if (look.overline)
        fill(m_decorations.overline(), look.foreground);
}

const QImage& TerminalPainter::tintedTile(TerminalDecorations::Underline pattern, const QColor& color)
{
    const quint64 key = (static_cast<quint64>(pattern) << 32) | color.rgba();
    const auto found = m_tiles.find(key);
    if (found != m_tiles.end())
        return found->second;
    QImage tile = m_decorations.tile(pattern, m_pixelRatio);
    // The white tile's coverage, in the colour (premultiplied, as the tile is).
    const QRgb rgba = color.rgba();
    for (int y = 0; y < tile.height(); ++y) {
        QRgb* pixels = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            const int coverage = qAlpha(pixels[x]) * qAlpha(rgba) / 255;
            pixels[x] = qRgba(qRed(rgba) * coverage / 255, qGreen(rgba) * coverage / 255, qBlue(rgba) * coverage / 255, coverage);
        }
    }
    return m_tiles.emplace(key, std::move(tile)).first->second;
}

void TerminalPainter::paintCursor(QPainter& painter, const TerminalView& view)
{
    const std::optional<ViewportPoint> at = cursorCell(view);
    if (!at)
        return;
    const QRectF cell = view.cellRect(*at);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    switch (view.emulator().cursorShape()) {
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
    // The character under the block, in the background colour, unless it is hidden.
    const TerminalLine* line = view.viewportLine(at->row);
    if (!line || at->column >= line->columns())
        return;
    const std::u32string characters = line->characters(at->column);
    if (characters.empty() || cellLook(view, m_style, *line, at->column, {view.bufferLineAt(at->row), at->column}, std::nullopt).textHidden)
        return;
    const TerminalCell& under = line->cell(at->column);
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
