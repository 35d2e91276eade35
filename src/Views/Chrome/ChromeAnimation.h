#pragma once

#include <QEasingCurve>

// One named chrome animation: a damped spring, an ease-out or an ease-in-out, turned into the
// duration and easing curve of a Qt animation.
//
// A spring is given by its response (the period of the undamped oscillation, in seconds) and
// its damping fraction (1 is critically damped); it runs until it has settled to within
// 0.1 % of its target, which with damping 0.85 takes about 1.4 responses.
struct ChromeAnimation {
    enum class Curve { spring, easeOut, easeInOut };

    Curve curve = Curve::easeInOut;
    double duration = 0;         // seconds
    double response = 0;         // seconds; springs only
    double dampingFraction = 0;  // springs only

    static ChromeAnimation spring(double response, double dampingFraction);
    static ChromeAnimation easeOut(double duration);
    static ChromeAnimation easeInOut(double duration);

    int durationMilliseconds() const;
    // The easing curve over the whole duration (a spring may overshoot 1 a little on the way;
    // it ends at exactly 1).
    QEasingCurve easingCurve() const;

    friend bool operator==(const ChromeAnimation&, const ChromeAnimation&) = default;
};
