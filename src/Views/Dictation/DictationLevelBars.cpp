#include "Views/Dictation/DictationLevelBars.h"

#include <QPainter>

#include <algorithm>

const DictationLevelBars::Style& DictationLevelBars::toolbar()
{
    static const Style style{{0.6, 1.0, 0.75}, 2, 11, 2, 1.5};
    return style;
}

const DictationLevelBars::Style& DictationLevelBars::pill()
{
    static const Style style{{0.45, 0.7, 1.0, 0.8, 0.95, 0.6, 0.85, 0.5}, 2.5, 16, 3, 2};
    return style;
}

QList<qreal> DictationLevelBars::heights(const Style& style, float level)
{
    const qreal clamped = std::clamp(qreal(level), 0.0, 1.0);
    QList<qreal> result;
    for (const qreal weight : style.weights)
        result.append(std::max(style.minimumHeight, weight * style.rowHeight * clamped));
    return result;
}

qreal DictationLevelBars::width(const Style& style)
{
    const auto count = qreal(style.weights.size());
    return count * style.barWidth + std::max<qreal>(0, count - 1) * style.spacing;
}

void DictationLevelBars::paint(QPainter& painter, const QRectF& row, const Style& style, float level, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    qreal x = row.left();
    for (const qreal height : heights(style, level)) {
        const QRectF bar(x, row.center().y() - height / 2, style.barWidth, height);
        painter.drawRoundedRect(bar, style.barWidth / 2, style.barWidth / 2);
        x += style.barWidth + style.spacing;
    }
    painter.restore();
}
