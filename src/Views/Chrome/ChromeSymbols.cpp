#include "Views/Chrome/ChromeSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace ChromeSymbols {

void paint(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& color)
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    // Symbols are drawn on a 16 × 16 grid centred on the origin.
    painter.scale(side / 16.0, side / 16.0);
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (symbol) {
    case Symbol::newSession: {
        painter.drawRoundedRect(QRectF(-6.5, -5, 11.5, 11.5), 2.5, 2.5);
        QPainterPath pencil;
        pencil.moveTo(-1.5, 2.5);
        pencil.lineTo(-1, 0.2);
        pencil.lineTo(5.2, -6);
        pencil.lineTo(7, -4.2);
        pencil.lineTo(0.8, 2);
        pencil.closeSubpath();
        painter.setBrush(color);
        painter.drawPath(pencil);
        break;
    }
    case Symbol::terminal:
        painter.drawRoundedRect(QRectF(-7, -6, 14, 12), 2.5, 2.5);
        painter.drawPolyline(QPolygonF({QPointF(-4, -2), QPointF(-1.5, 0.5), QPointF(-4, 3)}));
        painter.drawLine(QPointF(0.5, 3), QPointF(4, 3));
        break;
    case Symbol::chevronRight:
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF({QPointF(-2.5, -6), QPointF(3.5, 0), QPointF(-2.5, 6)}));
        break;
    case Symbol::xmark:
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.drawLine(QPointF(-5, -5), QPointF(5, 5));
        painter.drawLine(QPointF(5, -5), QPointF(-5, 5));
        break;
    case Symbol::lock: {
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(-5.5, -1, 11, 8), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
        pen.setWidthF(2);
        painter.setPen(pen);
        QPainterPath shackle;
        shackle.moveTo(-3.5, -1);
        shackle.lineTo(-3.5, -3.5);
        shackle.arcTo(QRectF(-3.5, -7.5, 7, 7), 180, -180);
        shackle.lineTo(3.5, -1);
        painter.drawPath(shackle);
        break;
    }
    case Symbol::gear: {
        painter.drawEllipse(QPointF(0, 0), 2.5, 2.5);
        for (int tooth = 0; tooth < 8; ++tooth) {
            painter.save();
            painter.rotate(tooth * 45.0);
            painter.drawLine(QPointF(0, -5), QPointF(0, -7));
            painter.restore();
        }
        painter.drawEllipse(QPointF(0, 0), 5, 5);
        break;
    }
    case Symbol::arrowDownCircle: {
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(0, 0), 7, 7);
        QPen arrow(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(arrow);
        painter.drawLine(QPointF(0, -4), QPointF(0, 3.5));
        painter.drawPolyline(QPolygonF({QPointF(-3, 0.8), QPointF(0, 3.8), QPointF(3, 0.8)}));
        break;
    }
    case Symbol::folderPlus: {
        QPainterPath folder;
        folder.moveTo(-7, 5.5);
        folder.lineTo(-7, -5);
        folder.lineTo(-2.5, -5);
        folder.lineTo(-1, -3);
        folder.lineTo(7, -3);
        folder.lineTo(7, 5.5);
        folder.closeSubpath();
        painter.drawPath(folder);
        painter.drawLine(QPointF(0, -0.5), QPointF(0, 3.5));
        painter.drawLine(QPointF(-2, 1.5), QPointF(2, 1.5));
        break;
    }
    case Symbol::microphone:
    case Symbol::microphoneFilled: {
        if (symbol == Symbol::microphoneFilled)
            painter.setBrush(color);
        painter.drawRoundedRect(QRectF(-2.5, -7, 5, 9), 2.5, 2.5);
        painter.setBrush(Qt::NoBrush);
        QPainterPath cup;
        cup.moveTo(-5, -1);
        cup.arcTo(QRectF(-5, -5.5, 10, 10), 180, 180);
        painter.drawPath(cup);
        painter.drawLine(QPointF(0, 4.5), QPointF(0, 7));
        break;
    }
    case Symbol::command: {
        // Four loops joined by a square.
        for (const QPointF corner : {QPointF(-4.5, -4.5), QPointF(4.5, -4.5), QPointF(-4.5, 4.5), QPointF(4.5, 4.5)})
            painter.drawEllipse(corner, 2.2, 2.2);
        painter.drawRect(QRectF(-2.3, -2.3, 4.6, 4.6));
        break;
    }
    }
    painter.restore();
}

QIcon icon(Symbol symbol, const QColor& color, int size)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, symbol, QRectF(0, 0, size, size), color);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace ChromeSymbols
