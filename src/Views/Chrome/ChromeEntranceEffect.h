#pragma once

#include <QGraphicsEffect>

// The look of a view on its way in or out: faded to `visibility` and moved towards an edge by
// the part of `distance` it has still to travel (none when fully visible). ChromePresentation
// puts it on a view only while it animates.
class ChromeEntranceEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    ChromeEntranceEffect(Qt::Edge edge, qreal distance, QObject* parent = nullptr);
    ~ChromeEntranceEffect() override;

    // 0 is gone, 1 fully in place; a spring may pass 1 a little.
    qreal visibility() const { return m_visibility; }
    void setVisibility(qreal visibility);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QPointF offset() const;

    Qt::Edge m_edge;
    qreal m_distance;
    qreal m_visibility = 1;
};
