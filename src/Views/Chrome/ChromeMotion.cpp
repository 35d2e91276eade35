#include "Views/Chrome/ChromeMotion.h"

#include "Services/AccessibilityPreferences.h"

#include <QVariantAnimation>

const ChromeAnimation& ChromeMotion::quick()
{
    static const ChromeAnimation animation = ChromeAnimation::spring(0.18, 0.85);
    return animation;
}

const ChromeAnimation& ChromeMotion::standard()
{
    static const ChromeAnimation animation = ChromeAnimation::spring(0.28, 0.85);
    return animation;
}

const ChromeAnimation& ChromeMotion::gentle()
{
    static const ChromeAnimation animation = ChromeAnimation::easeOut(0.4);
    return animation;
}

const ChromeAnimation& ChromeMotion::hover()
{
    static const ChromeAnimation animation = ChromeAnimation::easeOut(0.12);
    return animation;
}

const ChromeAnimation& ChromeMotion::reduced()
{
    static const ChromeAnimation animation = ChromeAnimation::easeInOut(0.12);
    return animation;
}

ChromeAnimation ChromeMotion::effective(const ChromeAnimation& animation, bool reduceMotion)
{
    return reduceMotion ? reduced() : animation;
}

ChromeAnimation ChromeMotion::effective(const ChromeAnimation& animation, const AccessibilityPreferences* accessibility)
{
    const AccessibilityPreferences& preferences = accessibility ? *accessibility : AccessibilityPreferences::shared();
    return effective(animation, preferences.reduceMotion());
}

void ChromeMotion::configure(QVariantAnimation& target, const ChromeAnimation& animation, bool reduceMotion)
{
    const ChromeAnimation chosen = effective(animation, reduceMotion);
    target.setDuration(chosen.durationMilliseconds());
    target.setEasingCurve(chosen.easingCurve());
}
