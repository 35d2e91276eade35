#include "Views/Chrome/TreeRowWidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

TreeRowWidget::TreeRowWidget(int level, QWidget* parent)
    : QWidget(parent)
    , m_level(level)
    , m_singleClick(new QTimer(this))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_singleClick->setSingleShot(true);
    m_singleClick->setInterval(QApplication::doubleClickInterval());
    connect(m_singleClick, &QTimer::timeout, this, [this] { handleTap(); });
}

void TreeRowWidget::cancelPendingTap()
{
    m_singleClick->stop();
}

void TreeRowWidget::paintEvent(QPaintEvent*)
{
    const QColor fill = backgroundFill();
    if (fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(m_level * 12, 0, 0, 0), 8, 8);
    painter.fillPath(shape, fill);
}

void TreeRowWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void TreeRowWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // Wait to see whether this click is the first of a double click.
        m_singleClick->start();
    }
    QWidget::mouseReleaseEvent(event);
}

void TreeRowWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
        handleDoubleClick();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TreeRowWidget::enterEvent(QEnterEvent* event)
{
    m_isHovered = true;
    update();
    QWidget::enterEvent(event);
}

void TreeRowWidget::leaveEvent(QEvent* event)
{
    m_isHovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TreeRowWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
