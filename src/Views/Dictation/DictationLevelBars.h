#pragma once

#include <QColor>
#include <QList>
#include <QRectF>

class QPainter;

// The row of capsule bars that shows the microphone level beside the dictation controls: each
// bar is as tall as its weight times the row height times the level (clamped to 0..1), never
// shorter than a floor.
class DictationLevelBars final {
public:
    struct Style {
        QList<qreal> weights;
        qreal barWidth = 2;
        qreal rowHeight = 11;
        qreal minimumHeight = 2;
        qreal spacing = 1.5;
    };

    // Three bars in the toolbar button, eight in the listening pill.
    static const Style& toolbar();
    static const Style& pill();

    static QList<qreal> heights(const Style& style, float level);
    static qreal width(const Style& style);
    // Paints the row vertically centred in `row`, starting at its left edge.
    static void paint(QPainter& painter, const QRectF& row, const Style& style, float level, const QColor& color);
};
