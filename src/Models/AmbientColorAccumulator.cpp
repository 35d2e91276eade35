#include "Models/AmbientColorAccumulator.h"

#include <cmath>

// The Oklab transforms with the published coefficients, written to ten decimal places.

namespace {

double clampUnit(double value)
{
    if (!(value > 0))  // also NaN
        return 0;
    return value >= 1 ? 1 : value;
}

double linearised(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double encoded(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

} // namespace

AmbientColorAccumulator::Resolved AmbientColorAccumulator::resolved(double energy) const
{
    if (!(totalWeight > 0))
        return {};
    return Resolved{weightedA / totalWeight, weightedB / totalWeight, energy};
}

AmbientColorAccumulator::Oklab AmbientColorAccumulator::oklab(double red, double green, double blue)
{
    const double r = linearised(clampUnit(red));
    const double g = linearised(clampUnit(green));
    const double b = linearised(clampUnit(blue));

    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);

    return Oklab{
        0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
        0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s,
    };
}

AmbientColorAccumulator::Srgb AmbientColorAccumulator::srgb(double L, double a, double b)
{
    const double lPrime = L + 0.3963377774 * a + 0.2158037573 * b;
    const double mPrime = L - 0.1055613458 * a - 0.0638541728 * b;
    const double sPrime = L - 0.0894841775 * a - 1.2914855480 * b;

    const double l = lPrime * lPrime * lPrime;
    const double m = mPrime * mPrime * mPrime;
    const double s = sPrime * sPrime * sPrime;

    const double red = +4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    const double green = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    const double blue = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;

    return Srgb{encoded(clampUnit(red)), encoded(clampUnit(green)), encoded(clampUnit(blue))};
}

double AmbientColorAccumulator::chroma(double a, double b)
{
    return std::sqrt(a * a + b * b);
}
