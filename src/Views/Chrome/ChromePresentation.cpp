#include "Views/Chrome/ChromePresentation.h"

#include "Views/Chrome/ChromeEntranceEffect.h"
#include "Views/Chrome/ChromeTransition.h"

ChromePresentation::ChromePresentation(QWidget* target, Qt::Edge edge, const ChromeAnimation& animation, QObject* parent,
                                       AccessibilityPreferences* accessibility)
    : QObject(parent)
    , m_target(target)
    , m_edge(edge)
    , m_transition(new ChromeTransition(animation, this, accessibility))
{
    m_presented = target && !target->isHidden();
    connect(m_transition, &ChromeTransition::progressChanged, this, [this](double progress) {
        if (m_effect)
            m_effect->setVisibility(m_from + (m_to - m_from) * progress);
    });
    connect(m_transition, &ChromeTransition::finished, this, [this] { settle(); });
}

ChromePresentation::~ChromePresentation() = default;

bool ChromePresentation::isAnimating() const
{
    return m_transition->isRunning();
}

void ChromePresentation::setPresented(bool presented)
{
    if (m_presented == presented || !m_target)
        return;
    m_presented = presented;
    const bool onScreen = m_target->window() && m_target->window()->isVisible();
    if (presented) {
        const bool wasHidden = m_target->isHidden();
        m_target->show();
        if (wasHidden)
            Q_EMIT shownChanged(true);
        if (onScreen)
            animate(m_effect ? m_effect->visibility() : 0, 1);
        else
            finish();
        return;
    }
    if (onScreen && !m_target->isHidden()) {
        animate(m_effect ? m_effect->visibility() : 1, 0);
        return;
    }
    finish();
    settle();
}

void ChromePresentation::animate(qreal from, qreal to)
{
    if (!m_effect) {
        m_effect = new ChromeEntranceEffect(m_edge, travel);
        m_target->setGraphicsEffect(m_effect); // the view owns it
    }
    m_from = from;
    m_to = to;
    m_effect->setVisibility(from);
    m_transition->start();
}

void ChromePresentation::finish()
{
    m_transition->finish();
}

void ChromePresentation::settle()
{
    if (!m_target)
        return;
    if (m_effect)
        m_target->setGraphicsEffect(nullptr);
    if (!m_presented && !m_target->isHidden()) {
        m_target->hide();
        Q_EMIT shownChanged(false);
    }
}
