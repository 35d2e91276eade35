#include "Views/Codebase/CodebaseSymbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace CodebaseSymbol {

void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color)
{
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal unit = side / 16.0;
    const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * unit, box.top() + y * unit); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max<qreal>(1.0, 1.3 * unit));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (name) {
    case Name::folder:
    case Name::folderFill: {
        QPainterPath path;
        path.moveTo(at(1.5, 4));
        path.lineTo(at(6, 4));
        path.lineTo(at(7.5, 5.5));
        path.lineTo(at(14.5, 5.5));
        path.lineTo(at(14.5, 13));
        path.lineTo(at(1.5, 13));
        path.closeSubpath();
        if (name == Name::folderFill)
            painter.setBrush(color);
        painter.drawPath(path);
        break;
    }
    case Name::docText: {
        QPainterPath path;
        path.moveTo(at(3.5, 1.5));
        path.lineTo(at(9.5, 1.5));
        path.lineTo(at(12.5, 4.5));
        path.lineTo(at(12.5, 14.5));
        path.lineTo(at(3.5, 14.5));
        path.closeSubpath();
        painter.drawPath(path);
        for (qreal y : {7.0, 9.5, 12.0})
            painter.drawLine(at(5.5, y), at(10.5, y));
        break;
    }
    case Name::git: {
        // A diamond around a branching line, the usual shape of the git mark.
        QPainterPath diamond;
        diamond.moveTo(at(8, 1));
        diamond.lineTo(at(15, 8));
        diamond.lineTo(at(8, 15));
        diamond.lineTo(at(1, 8));
        diamond.closeSubpath();
        painter.drawPath(diamond);
        painter.drawLine(at(6.5, 5), at(6.5, 11));
        painter.drawLine(at(6.5, 7), at(9.5, 9));
        painter.setBrush(color);
        painter.drawEllipse(at(6.5, 11), 1.1 * unit, 1.1 * unit);
        painter.drawEllipse(at(9.5, 9.5), 1.1 * unit, 1.1 * unit);
        break;
    }
    case Name::warningTriangle: {
        QPainterPath path;
        path.moveTo(at(8, 1.5));
        path.lineTo(at(15, 14));
        path.lineTo(at(1, 14));
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(at(8, 6), at(8, 9.5));
        painter.drawPoint(at(8, 12));
        break;
    }
    case Name::tray: {
        QPainterPath path;
        path.moveTo(at(1.5, 9));
        path.lineTo(at(5, 9));
        path.lineTo(at(6, 11));
        path.lineTo(at(10, 11));
        path.lineTo(at(11, 9));
        path.lineTo(at(14.5, 9));
        path.lineTo(at(14.5, 14));
        path.lineTo(at(1.5, 14));
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(at(1.5, 9), at(4, 3));
        painter.drawLine(at(14.5, 9), at(12, 3));
        painter.drawLine(at(4, 3), at(12, 3));
        break;
    }
    case Name::checkmark: {
        QPainterPath path;
        path.moveTo(at(2.5, 8.5));
        path.lineTo(at(6.5, 12.5));
        path.lineTo(at(13.5, 3.5));
        painter.drawPath(path);
        break;
    }
    }
    painter.restore();
}

QPixmap pixmap(Name name, const QColor& color, int side, qreal devicePixelRatio)
{
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    QPixmap result(QSize(side, side) * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, name, QRectF(0, 0, side, side), color);
    return result;
}

} // namespace CodebaseSymbol
