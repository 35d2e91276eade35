#include "Models/AmbientTerminalColor.h"

#include <algorithm>

namespace {

constexpr double overallLightness = 0.78;
constexpr double bandLightness = 0.7;
// Bands are narrow strips, so their colour is pushed a little further from grey than the
// overall tint, but never beyond a vivid-but-printable chroma.
constexpr double bandChromaBoost = 1.35;
constexpr double bandChromaLimit = 0.3;

QColor srgbColor(double L, double a, double b)
{
    const AmbientColorAccumulator::Srgb rgb = AmbientColorAccumulator::srgb(L, a, b);
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue), 1.0f);
}

AmbientTerminalColor::Band makeBand(const AmbientColorAccumulator::Resolved& band)
{
    if (!(band.energy > 0))
        return AmbientTerminalColor::Band::neutral();
    double a = band.a;
    double b = band.b;
    const double chroma = AmbientColorAccumulator::chroma(a, b);
    if (chroma > 0) {
        const double scale = std::min(bandChromaBoost * chroma, bandChromaLimit) / chroma;
        a *= scale;
        b *= scale;
    }
    return AmbientTerminalColor::Band{srgbColor(bandLightness, a, b), band.energy};
}

} // namespace

AmbientTerminalColor AmbientTerminalColor::make(const AmbientColorAccumulator::Resolved& value,
                                                const QList<AmbientColorAccumulator::Resolved>& bands)
{
    if (!(value.energy > 0))
        return neutral();
    AmbientTerminalColor result;
    result.color = srgbColor(overallLightness, value.a, value.b);
    result.energy = value.energy;
    result.bands.reserve(bands.size());
    for (const AmbientColorAccumulator::Resolved& band : bands)
        result.bands.append(makeBand(band));
    return result;
}
