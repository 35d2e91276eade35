#include "Views/Chrome/GlassPanelView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

GlassPanelView::GlassPanelView(Shape shape, qreal cornerRadius, bool interactive, QWidget* parent)
    : QWidget(parent)
    , m_shape(shape)
    , m_cornerRadius(cornerRadius)
    , m_interactive(interactive)
{
    if (interactive)
        setAttribute(Qt::WA_Hover);
}

GlassPanelView::~GlassPanelView() = default;

void GlassPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPainterPath path = m_shape == Shape::capsule ? GlassPanel::capsule(QRectF(rect()))
                                                        : GlassPanel::roundedRect(QRectF(rect()), m_cornerRadius);
    GlassPanel::paint(painter, path, *this, m_interactive, m_interaction);
}

bool GlassPanelView::event(QEvent* event)
{
    if (m_interactive) {
        switch (event->type()) {
        case QEvent::HoverEnter:
            setInteraction(GlassPanel::Interaction::hovered);
            break;
        case QEvent::HoverLeave:
            setInteraction(GlassPanel::Interaction::idle);
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void GlassPanelView::setInteraction(GlassPanel::Interaction interaction)
{
    if (m_interaction == interaction)
        return;
    m_interaction = interaction;
    update();
}
