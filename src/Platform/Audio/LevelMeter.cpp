/*
 * Reduces each buffer to its RMS, maps that to a decibel level and blends it into a running value.
 * Both sample formats meet in levelOfRms() and take(), so they share one scale and one smoothing
 * state.
 */
#include "Platform/Audio/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace {

float levelOfRms(double rms)
{
    // The floor keeps silence away from log10(0), which is minus infinity. An RMS of 0.1 is -20 dB
    // and gives (-20 + 60) / 60, about 0.67.
    const double decibels = 20.0 * std::log10(std::max(rms, 0.000001));
    return float(std::clamp((decibels + 60.0) / 60.0, 0.0, 1.0));
}

} // namespace

float LevelMeter::level(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const float sample : samples)
        sum += double(sample) * double(sample);
    return levelOfRms(std::sqrt(sum / double(samples.size())));
}

float LevelMeter::level(std::span<const std::int16_t> samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const std::int16_t sample : samples) {
        const double value = double(sample) / 32768.0;
        sum += value * value;
    }
    return levelOfRms(std::sqrt(sum / double(samples.size())));
}

std::optional<float> LevelMeter::consume(std::span<const float> samples, std::int64_t nowMs)
{
    if (samples.empty())
        return std::nullopt;
    return take(level(samples), nowMs);
}

std::optional<float> LevelMeter::consume(std::span<const std::int16_t> samples, std::int64_t nowMs)
{
    if (samples.empty())
        return std::nullopt;
    return take(level(samples), nowMs);
}

std::optional<float> LevelMeter::take(float level, std::int64_t nowMs)
{
    const float factor = level > m_smoothed ? 0.6f : 0.2f;
    m_smoothed += (level - m_smoothed) * factor;
    // The smoothing above has already counted this buffer, so levels that are not published still
    // shape the next one.
    if (m_lastPublish && nowMs - *m_lastPublish < publishIntervalMs)
        return std::nullopt;
    m_lastPublish = nowMs;
    return m_smoothed;
}
