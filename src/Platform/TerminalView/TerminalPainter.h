#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSizeF>

class QPainter;
class TerminalView;

// Draws the visible rows of a TerminalView with QPainter (the "cpu" renderer): cell
// backgrounds, text in runs of equal style, underline and strike-through, the selection and the
// cursor. Runs of narrow characters are drawn as one string (the font's advance equals the cell
// width); wide, combined and line-drawing characters are drawn one by one at their cell.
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

    // Paints the rows that intersect `region` (widget coordinates).
    void paint(QPainter& painter, const QRect& region, const TerminalView& view) const;

private:
    const QFont& fontFor(bool bold, bool italic) const;
    void paintRow(QPainter& painter, const TerminalView& view, int viewportRow) const;
    void paintCursor(QPainter& painter, const TerminalView& view) const;

    Style m_style;
    QFont m_fonts[4];
};
