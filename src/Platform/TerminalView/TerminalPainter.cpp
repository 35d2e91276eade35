#include "Platform/TerminalView/TerminalPainter.h"

#include "Platform/TerminalView/TerminalImagePainter.h"

#include "Platform/TerminalView/TerminalView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Characters drawn one per cell even inside a run: they must meet their neighbours exactly.
bool drawsAlone(char32_t character)
{
    return character >= 0x2500 && character <= 0x259F;
}

} // namespace

TerminalPainter::TerminalPainter(Style style) : m_style(std::move(style))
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
    }
}

const QFont& TerminalPainter::fontFor(bool bold, bool italic) const
{
    return m_fonts[(bold ? 1 : 0) | (italic ? 2 : 0)];
}

void TerminalPainter::paint(QPainter& painter, const QRect& region, const TerminalView& view) const
{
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

void TerminalPainter::paintRow(QPainter& painter, const TerminalView& view, int viewportRow) const
{
    const TerminalLine* line = view.viewportLine(viewportRow);
    if (!line)
        return;
    const TerminalEmulator& emulator = view.emulator();
    const int bufferLine = view.bufferLineAt(viewportRow);
    const std::optional<TerminalSelection::Range> selection = view.selectionRange();
    const qreal width = m_style.cellSize.width();
    const qreal top = viewportRow * m_style.cellSize.height();
    const qreal baseline = top + m_style.ascent;
    const int columns = std::min(line->columns(), view.columns());
    const bool reverseVideo = emulator.isReverseVideo();

    struct Colors {
        QColor foreground;
        QColor background;
        bool defaultBackground;
    };
    const auto colorsOf = [&](const TerminalCell& cell, int column) {
        const bool bold = cell.has(TerminalAttribute::Bold);
        QColor foreground = view.mapColor(cell.foreground, TerminalPalette::Role::Foreground, bold);
        QColor background = view.mapColor(cell.background, TerminalPalette::Role::Background);
        bool defaultBackground = cell.background.isDefault();
        if (reverseVideo && cell.foreground.isDefault())
            foreground = m_style.background;
        if (reverseVideo && defaultBackground)
            background = m_style.foreground;
        if (cell.has(TerminalAttribute::Reverse)) {
            std::swap(foreground, background);
            foreground.setAlpha(255);
            defaultBackground = false;
        }
        const BufferPoint point{bufferLine, column};
        if (selection && selection->start <= point && point < selection->end) {
            background = m_style.selection;
            defaultBackground = false;
        }
        return Colors{foreground, background, defaultBackground && !reverseVideo};
    };

    // Backgrounds, merged into runs of one colour.
    int runStart = 0;
    QColor runColor;
    bool runVisible = false;
    const auto flushBackground = [&](int end) {
        if (runVisible && end > runStart)
            painter.fillRect(QRectF(runStart * width, top, (end - runStart) * width, m_style.cellSize.height()), runColor);
    };
    for (int column = 0; column < columns; ++column) {
        const Colors colors = colorsOf(line->cell(column), column);
        const bool visible = !colors.defaultBackground;
        if (visible != runVisible || (visible && colors.background != runColor)) {
            flushBackground(column);
            runStart = column;
            runColor = colors.background;
            runVisible = visible;
        }
    }
    flushBackground(columns);

    // Text, in runs of one style.
    QString text;
    int textStart = 0;
    QColor textColor;
    std::uint16_t textStyle = 0;
    const auto flushText = [&] {
        if (text.trimmed().isEmpty()) {
            text.clear();
            return;
        }
        painter.setFont(fontFor(textStyle & TerminalAttribute::Bold, textStyle & TerminalAttribute::Italic));
        painter.setPen(textColor);
        const QPointF origin(textStart * width, baseline);
        painter.drawText(origin, text);
        const qreal length = text.size() * width;
        if (textStyle & TerminalAttribute::UnderlineMask)
            painter.drawLine(QPointF(origin.x(), baseline + 1.5), QPointF(origin.x() + length, baseline + 1.5));
        if (textStyle & TerminalAttribute::Strike)
            painter.drawLine(QPointF(origin.x(), top + m_style.cellSize.height() / 2), QPointF(origin.x() + length, top + m_style.cellSize.height() / 2));
        text.clear();
    };
    for (int column = 0; column < columns; ++column) {
        const TerminalCell& cell = line->cell(column);
        if (cell.isWideTail())
            continue;
        const Colors colors = colorsOf(cell, column);
        const std::uint16_t style = cell.attributes() & (TerminalAttribute::Bold | TerminalAttribute::Italic | TerminalAttribute::UnderlineMask | TerminalAttribute::Strike);
        const char32_t character = cell.character();
        const bool alone = cell.has(TerminalAttribute::Wide) || cell.has(TerminalAttribute::Combined) || drawsAlone(character) || character > 0xFFFF;
        if (!text.isEmpty() && (alone || colors.foreground != textColor || style != textStyle || column != textStart + text.size()))
            flushText();
        if (text.isEmpty()) {
            textStart = column;
            textColor = colors.foreground;
            textStyle = style;
        }
        if (alone) {
            const std::u32string characters = line->characters(column);
            text = QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size()));
            flushText();
            continue;
        }
        text += character == 0 ? QChar(u' ') : QChar(static_cast<char16_t>(character));
    }
    flushText();
}

void TerminalPainter::paintCursor(QPainter& painter, const TerminalView& view) const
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
    if (!characters.empty()) {
        const TerminalCell& under = line.cell(cursor.column);
        painter.setFont(fontFor(under.has(TerminalAttribute::Bold), under.has(TerminalAttribute::Italic)));
        QColor text = m_style.background;
        text.setAlpha(255);
        painter.setPen(text);
        painter.drawText(QPointF(cell.left(), cell.top() + m_style.ascent),
                         QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size())));
    }
}
