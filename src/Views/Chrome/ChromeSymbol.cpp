#include "Views/Chrome/ChromeSymbol.h"

#include <QPainter>
#include <QPixmap>
#include <QPainterPath>

#include <algorithm>

namespace {

// Drawing in a unit square: points are fractions of the side.
class UnitCanvas {
public:
    UnitCanvas(QPainter& painter, const QRectF& rect, const QColor& color)
        : m_painter(painter)
    {
        const double side = std::min(rect.width(), rect.height());
        m_origin = QPointF(rect.center().x() - side / 2, rect.center().y() - side / 2);
        m_side = side;
        m_pen = QPen(color, std::max(1.0, side * 0.085), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        m_color = color;
    }

    QPointF at(double x, double y) const { return m_origin + QPointF(x * m_side, y * m_side); }
    double length(double fraction) const { return fraction * m_side; }

    void line(double x1, double y1, double x2, double y2)
    {
        m_painter.setPen(m_pen);
        m_painter.drawLine(at(x1, y1), at(x2, y2));
    }

    void polyline(std::initializer_list<QPointF> points)
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF& p : points) {
            if (first)
                path.moveTo(at(p.x(), p.y()));
            else
                path.lineTo(at(p.x(), p.y()));
            first = false;
        }
        m_painter.setPen(m_pen);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPath(path);
    }

    void fill(std::initializer_list<QPointF> points)
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF& p : points) {
            if (first)
                path.moveTo(at(p.x(), p.y()));
            else
                path.lineTo(at(p.x(), p.y()));
            first = false;
        }
        path.closeSubpath();
        m_painter.fillPath(path, m_color);
    }

    void circle(double cx, double cy, double r)
    {
        m_painter.setPen(m_pen);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawEllipse(at(cx, cy), length(r), length(r));
    }

    void dot(double cx, double cy, double r)
    {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_color);
        m_painter.drawEllipse(at(cx, cy), length(r), length(r));
    }

    void roundedSquare(double cx, double cy, double half, double radius)
    {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_color);
        m_painter.drawRoundedRect(QRectF(at(cx - half, cy - half), at(cx + half, cy + half)), length(radius), length(radius));
    }

    // An arc of the circle (cx, cy, r) from `start` degrees, counter-clockwise over `span`.
    void arc(double cx, double cy, double r, double start, double span)
    {
        m_painter.setPen(m_pen);
        m_painter.setBrush(Qt::NoBrush);
        const QRectF box(at(cx - r, cy - r), at(cx + r, cy + r));
        m_painter.drawArc(box, static_cast<int>(start * 16), static_cast<int>(span * 16));
    }

private:
    QPainter& m_painter;
    QPointF m_origin;
    double m_side = 0;
    QPen m_pen;
    QColor m_color;
};

// The symbols drawn on a 16 × 16 grid centred on the rect.
void paintOnGrid(QPainter& painter, ChromeSymbol::Name symbol, const QRectF& rect, const QColor& color)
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
    case ChromeSymbol::Name::newSession: {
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
    case ChromeSymbol::Name::terminal:
        painter.drawRoundedRect(QRectF(-7, -6, 14, 12), 2.5, 2.5);
        painter.drawPolyline(QPolygonF({QPointF(-4, -2), QPointF(-1.5, 0.5), QPointF(-4, 3)}));
        painter.drawLine(QPointF(0.5, 3), QPointF(4, 3));
        break;
    case ChromeSymbol::Name::chevronRight:
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF({QPointF(-2.5, -6), QPointF(3.5, 0), QPointF(-2.5, 6)}));
        break;
    case ChromeSymbol::Name::xmark:
        pen.setWidthF(2);
        painter.setPen(pen);
        painter.drawLine(QPointF(-5, -5), QPointF(5, 5));
        painter.drawLine(QPointF(5, -5), QPointF(-5, 5));
        break;
    case ChromeSymbol::Name::lock: {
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
    case ChromeSymbol::Name::gear: {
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
    case ChromeSymbol::Name::arrowDownCircle: {
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(0, 0), 7, 7);
        QPen arrow(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(arrow);
        painter.drawLine(QPointF(0, -4), QPointF(0, 3.5));
        painter.drawPolyline(QPolygonF({QPointF(-3, 0.8), QPointF(0, 3.8), QPointF(3, 0.8)}));
        break;
    }
    case ChromeSymbol::Name::folderPlus: {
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
    case ChromeSymbol::Name::microphone:
    case ChromeSymbol::Name::microphoneFilled: {
        if (symbol == ChromeSymbol::Name::microphoneFilled)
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
    default:
        break;
    case ChromeSymbol::Name::command: {
        // Four loops joined by a square.
        for (const QPointF corner : {QPointF(-4.5, -4.5), QPointF(4.5, -4.5), QPointF(-4.5, 4.5), QPointF(4.5, 4.5)})
            painter.drawEllipse(corner, 2.2, 2.2);
        painter.drawRect(QRectF(-2.3, -2.3, 4.6, 4.6));
        break;
    }
    }
    painter.restore();
}

} // namespace

namespace ChromeSymbol {

void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    UnitCanvas c(painter, rect, color);
    switch (name) {
    case Name::magnifyingGlass:
        c.circle(0.42, 0.42, 0.27);
        c.line(0.62, 0.62, 0.86, 0.86);
        break;
    case Name::chevronUp:
        c.polyline({{0.22, 0.64}, {0.5, 0.36}, {0.78, 0.64}});
        break;
    case Name::chevronDown:
        c.polyline({{0.22, 0.36}, {0.5, 0.64}, {0.78, 0.36}});
        break;
    case Name::xmark:
        c.line(0.27, 0.27, 0.73, 0.73);
        c.line(0.73, 0.27, 0.27, 0.73);
        break;
    case Name::stopCircle:
        c.circle(0.5, 0.5, 0.42);
        c.roundedSquare(0.5, 0.5, 0.15, 0.04);
        break;
    case Name::boltHorizontalCircle:
        c.circle(0.5, 0.5, 0.42);
        c.fill({{0.22, 0.5}, {0.46, 0.36}, {0.46, 0.47}, {0.78, 0.5}, {0.54, 0.64}, {0.54, 0.53}});
        break;
    case Name::arrowClockwiseCircle:
        c.circle(0.5, 0.5, 0.42);
        c.arc(0.5, 0.5, 0.2, 100, -290);
        c.fill({{0.48, 0.19}, {0.62, 0.3}, {0.47, 0.4}});
        break;
    case Name::wifiExclamationmark:
        c.arc(0.4, 0.74, 0.54, 45, 90);
        c.arc(0.4, 0.74, 0.36, 45, 90);
        c.dot(0.4, 0.7, 0.07);
        c.line(0.86, 0.3, 0.86, 0.6);
        c.dot(0.86, 0.76, 0.055);
        break;
    case Name::arrowUpCircle:
        c.circle(0.5, 0.5, 0.42);
        c.line(0.5, 0.7, 0.5, 0.3);
        c.polyline({{0.34, 0.45}, {0.5, 0.29}, {0.66, 0.45}});
        break;
    case Name::arrowDownCircle:
        c.circle(0.5, 0.5, 0.42);
        c.line(0.5, 0.3, 0.5, 0.7);
        c.polyline({{0.34, 0.55}, {0.5, 0.71}, {0.66, 0.55}});
        break;
    case Name::sidebarLeft:
        c.polyline({{0.12, 0.22}, {0.88, 0.22}, {0.88, 0.78}, {0.12, 0.78}, {0.12, 0.22}});
        c.line(0.38, 0.22, 0.38, 0.78);
        c.line(0.19, 0.34, 0.3, 0.34);
        c.line(0.19, 0.46, 0.3, 0.46);
        break;
    case Name::newSession:
    case Name::terminal:
    case Name::chevronRight:
    case Name::lock:
    case Name::gear:
    case Name::folderPlus:
    case Name::microphone:
    case Name::microphoneFilled:
    case Name::command:
        paintOnGrid(painter, name, rect, color);
        break;
    }
    painter.restore();
}

QIcon icon(Name name, const QColor& color, int size)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, name, QRectF(0, 0, size, size), color);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace ChromeSymbol
