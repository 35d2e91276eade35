#include "Views/Terminal/TerminalDropHighlightView.h"

#include "Views/Chrome/ChromeMotion.h"
#include "Views/Chrome/ChromePalette.h"
#include "Views/Chrome/ChromeTransition.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TerminalDropHighlightView::TerminalDropHighlightView(QWidget* parent)
    : QWidget(parent)
    , m_transition(new ChromeTransition(ChromeMotion::hover(), this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(m_transition, &ChromeTransition::progressChanged, this, qOverload<>(&QWidget::update));
}

TerminalDropHighlightView::~TerminalDropHighlightView() = default;

double TerminalDropHighlightView::opacity() const
{
    const double to = m_targeted ? 1 : 0;
    return std::clamp(m_from + (to - m_from) * m_transition->progress(), 0.0, 1.0);
}

void TerminalDropHighlightView::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_from = opacity();
    m_targeted = targeted;
    if (isVisible())
        m_transition->start();
    else
        m_transition->finish();
    update();
}

void TerminalDropHighlightView::paintEvent(QPaintEvent*)
{
    const double strength = opacity();
    if (strength <= 0)
        return;
    const QColor accent = ChromePalette::current().accent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(strength);
    QColor fill = accent;
    fill.setAlphaF(float(accent.alphaF() * 0.12));
    painter.fillRect(rect(), fill);
    QPainterPath outline;
    const double half = 0.75;
    outline.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 8, 8);
    painter.strokePath(outline, QPen(accent, 1.5));
}
