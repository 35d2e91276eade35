#include "Views/Chrome/ChromeEntranceEffect.h"

#include <QPainter>

#include <algorithm>

ChromeEntranceEffect::ChromeEntranceEffect(Qt::Edge edge, qreal distance, QObject* parent)
    : QGraphicsEffect(parent)
    , m_edge(edge)
    , m_distance(distance)
{
}

ChromeEntranceEffect::~ChromeEntranceEffect() = default;

void ChromeEntranceEffect::setVisibility(qreal visibility)
{
    if (m_visibility == visibility)
        return;
    m_visibility = visibility;
    update();
}

QPointF ChromeEntranceEffect::offset() const
{
    const qreal away = (1 - std::clamp(m_visibility, qreal(0), qreal(1))) * m_distance;
    switch (m_edge) {
    case Qt::TopEdge:
        return {0, -away};
    case Qt::BottomEdge:
        return {0, away};
    case Qt::LeftEdge:
        return {-away, 0};
    case Qt::RightEdge:
        return {away, 0};
    }
    return {};
}

QRectF ChromeEntranceEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.adjusted(-m_distance, -m_distance, m_distance, m_distance);
}

void ChromeEntranceEffect::draw(QPainter* painter)
{
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * std::clamp(m_visibility, qreal(0), qreal(1)));
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(QPointF(origin) + offset(), pixmap);
    painter->restore();
}
