#pragma once

#include "Views/Chrome/ChromeAnimation.h"

class AccessibilityPreferences;
class QVariantAnimation;

// The named animations of the window chrome. Views never write their own durations or
// curves; they take one of these and pass it through effective() (or ChromeTransition),
// which swaps it for reduced() while Reduce Motion is on.
class ChromeMotion {
public:
    // Spring, response 0.18 s, damping 0.85: overlays and selection highlights.
    static const ChromeAnimation& quick();
    // Spring, response 0.28 s, damping 0.85: small state changes.
    static const ChromeAnimation& standard();
    // Ease-out over 0.4 s: slow colour changes such as the ambient reflection.
    static const ChromeAnimation& gentle();
    // Ease-out over 0.12 s: hover feedback.
    static const ChromeAnimation& hover();
    // Ease-in-out over 0.12 s: used in place of any other under Reduce Motion.
    static const ChromeAnimation& reduced();

    // The animation to run for `animation`: reduced() when `reduceMotion`, else `animation`.
    static ChromeAnimation effective(const ChromeAnimation& animation, bool reduceMotion);
    // The same with the Reduce Motion flag of `accessibility` (the shared preferences when null).
    static ChromeAnimation effective(const ChromeAnimation& animation, const AccessibilityPreferences* accessibility = nullptr);

    // Gives `target` the duration and easing curve of effective(animation, reduceMotion).
    static void configure(QVariantAnimation& target, const ChromeAnimation& animation, bool reduceMotion);
};
