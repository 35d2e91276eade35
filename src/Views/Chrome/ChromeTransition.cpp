#include "Views/Chrome/ChromeTransition.h"

#include "Services/AccessibilityPreferences.h"
#include "Views/Chrome/ChromeMotion.h"

#include <QVariantAnimation>

ChromeTransition::ChromeTransition(const ChromeAnimation& animation, QObject* parent, AccessibilityPreferences* accessibility)
    : QObject(parent)
    , m_animation(animation)
    , m_accessibility(accessibility)
    , m_runner(new QVariantAnimation(this))
{
    m_runner->setStartValue(0.0);
    m_runner->setEndValue(1.0);
    connect(m_runner, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(m_runner, &QVariantAnimation::finished, this, [this] {
        setProgress(1);
        Q_EMIT finished();
    });
}

ChromeTransition::~ChromeTransition() = default;

ChromeAnimation ChromeTransition::effectiveAnimation() const
{
    return ChromeMotion::effective(m_animation, m_accessibility);
}

void ChromeTransition::start()
{
    m_runner->stop();
    const ChromeAnimation chosen = effectiveAnimation();
    if (chosen.durationMilliseconds() <= 0) {
        finish();
        return;
    }
    m_runner->setDuration(chosen.durationMilliseconds());
    m_runner->setEasingCurve(chosen.easingCurve());
    setProgress(0);
    m_runner->start();
}

void ChromeTransition::finish()
{
    const bool wasRunning = isRunning();
    m_runner->stop();
    setProgress(1);
    if (wasRunning)
        Q_EMIT finished();
}

bool ChromeTransition::isRunning() const
{
    return m_runner->state() == QAbstractAnimation::Running;
}

void ChromeTransition::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged(m_progress);
}
