#include "Views/SSH/HostSymbols.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace HostSymbols {

void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color)
{
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(1.0, side / 12));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (name) {
    case Name::serverRack: {
        // Two stacked units, each with a status light.
        const double unit = side * 0.36;
        for (int i = 0; i < 2; ++i) {
            const QRectF body(box.left() + side * 0.08, box.top() + side * 0.12 + i * (unit + side * 0.06),
                              side * 0.84, unit);
            painter.drawRoundedRect(body, side * 0.08, side * 0.08);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(body.right() - side * 0.18, body.center().y()), side * 0.05, side * 0.05);
            painter.setBrush(Qt::NoBrush);
        }
        break;
    }
    case Name::clock: {
        const QRectF face = box.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1);
        painter.drawEllipse(face);
        painter.drawLine(face.center(), QPointF(face.center().x(), face.top() + side * 0.2));
        painter.drawLine(face.center(), QPointF(face.center().x() + side * 0.18, face.center().y()));
        break;
    }
    case Name::plusCircle: {
        const QRectF face = box.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1);
        painter.drawEllipse(face);
        const double arm = side * 0.2;
        painter.drawLine(QPointF(face.center().x() - arm, face.center().y()), QPointF(face.center().x() + arm, face.center().y()));
        painter.drawLine(QPointF(face.center().x(), face.center().y() - arm), QPointF(face.center().x(), face.center().y() + arm));
        break;
    }
    }
    painter.restore();
}

QIcon icon(Name name, const QColor& color, int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, name, QRectF(0, 0, size, size), color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace HostSymbols
