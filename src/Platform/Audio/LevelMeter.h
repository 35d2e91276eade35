#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Turns audio into one smoothed input level from 0 to 1: the RMS of each buffer in decibels,
// -60 dBFS and quieter at 0 and full scale at 1, linear between; rising fast (0.6 of the way per
// buffer) and falling slowly (0.2). A level is published at most every 50 ms; the first buffer
// always publishes.
class LevelMeter final {
public:
    static constexpr std::int64_t publishIntervalMs = 50;

    // The level of one buffer before smoothing.
    static float level(std::span<const float> samples);
    static float level(std::span<const std::int16_t> samples);

    // Takes one buffer that arrived at `nowMs` (a monotonic time); returns the level to
    // publish when one is due. An empty buffer changes nothing.
    std::optional<float> consume(std::span<const float> samples, std::int64_t nowMs);
    std::optional<float> consume(std::span<const std::int16_t> samples, std::int64_t nowMs);

    float smoothed() const { return m_smoothed; }

private:
    std::optional<float> take(float level, std::int64_t nowMs);

    float m_smoothed = 0;
    std::optional<std::int64_t> m_lastPublish;
};
