#include "Views/Chrome/ChromeAnimation.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The unit step response of a damped spring released at time 0, and its velocity.
struct Spring {
    double omega;    // natural angular frequency, 2π / response
    double damping;  // damping fraction, kept in (0, 1) for the oscillating form

    double dampedOmega() const { return omega * std::sqrt(1 - damping * damping); }

    double position(double t) const
    {
        const double wd = dampedOmega();
        return 1 - std::exp(-damping * omega * t) * (std::cos(wd * t) + damping * omega / wd * std::sin(wd * t));
    }

    double velocity(double t) const
    {
        const double wd = dampedOmega();
        return omega * omega / wd * std::exp(-damping * omega * t) * std::sin(wd * t);
    }

    // The time after which the motion stays within 0.1 % of the target.
    double settlingTime() const { return std::log(1000.0 / std::sqrt(1 - damping * damping)) / (damping * omega); }
};

Spring springOf(double response, double dampingFraction)
{
    // The oscillating form covers every damping the chrome uses; a critically damped or
    // overdamped spring is drawn as a spring just below critical damping.
    const double damping = std::clamp(dampingFraction, 0.05, 0.995);
    return Spring{2 * std::numbers::pi / std::max(response, 0.001), damping};
}

} // namespace

ChromeAnimation ChromeAnimation::spring(double response, double dampingFraction)
{
    return ChromeAnimation{Curve::spring, springOf(response, dampingFraction).settlingTime(), response, dampingFraction};
}

ChromeAnimation ChromeAnimation::easeOut(double duration)
{
    return ChromeAnimation{Curve::easeOut, duration, 0, 0};
}

ChromeAnimation ChromeAnimation::easeInOut(double duration)
{
    return ChromeAnimation{Curve::easeInOut, duration, 0, 0};
}

int ChromeAnimation::durationMilliseconds() const
{
    return std::max(0, int(std::lround(duration * 1000)));
}

QEasingCurve ChromeAnimation::easingCurve() const
{
    switch (curve) {
    case Curve::easeOut:
        return QEasingCurve(QEasingCurve::OutCubic);
    case Curve::easeInOut:
        return QEasingCurve(QEasingCurve::InOutCubic);
    case Curve::spring:
        break;
    }

    // QEasingCurve takes no closures, so the spring is laid down as cubic Bézier segments
    // that match its position and velocity at each joint (Hermite interpolation). Progress p
    // stands for the time p × duration. The joints crowd towards the start, where the spring
    // moves fastest; eight segments keep the curve within about 0.001 of the spring.
    //
    // Trap: Qt 6.4's Bézier easing overruns an internal buffer when given more than ten
    // segments, so do not raise `segments` above that.
    const Spring spring = springOf(response, dampingFraction);
    const double total = duration > 0 ? duration : spring.settlingTime();
    constexpr int segments = 8;
    QEasingCurve easing(QEasingCurve::BezierSpline);
    double previousP = 0;
    double previousY = 0;
    double previousSlope = spring.velocity(0) * total;
    for (int i = 1; i <= segments; ++i) {
        const double p = std::pow(double(i) / segments, 1.5);
        const bool last = i == segments;
        const double y = last ? 1.0 : spring.position(p * total);
        const double slope = last ? 0.0 : spring.velocity(p * total) * total;
        const double third = (p - previousP) / 3;
        easing.addCubicBezierSegment(QPointF(previousP + third, previousY + previousSlope * third),
                                     QPointF(p - third, y - slope * third), QPointF(p, y));
        previousP = p;
        previousY = y;
        previousSlope = slope;
    }
    return easing;
}
