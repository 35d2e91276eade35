#include "Platform/Audio/LevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> constant(float value, std::size_t count = 1024) { return std::vector<float>(count, value); }

std::vector<float> squareWave(float amplitude, std::size_t count = 1024)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = (i / 8) % 2 ? amplitude : -amplitude;
    return samples;
}

struct LevelCase {
    const char* name;
    std::vector<float> samples;
    float level;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelMeterLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelMeterLevelTest, MapsRmsLinearlyInDecibels)
{
    EXPECT_NEAR(LevelMeter::level(GetParam().samples), GetParam().level, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Table, LevelMeterLevelTest,
                         ::testing::Values(LevelCase{"silence", constant(0), 0},
                                           LevelCase{"full-scale square", squareWave(1), 1},
                                           LevelCase{"-30 dBFS", squareWave(float(std::pow(10.0, -30.0 / 20.0))), 0.5f},
                                           LevelCase{"-60 dBFS", squareWave(0.001f), 0},
                                           LevelCase{"below -60 dBFS", squareWave(0.0001f), 0},
                                           LevelCase{"clipping", squareWave(4), 1}));

TEST(LevelMeterTest, IntegerSamplesMatchFloatOnes)
{
    const std::vector<std::int16_t> half(1024, 16384);
    EXPECT_NEAR(LevelMeter::level(half), LevelMeter::level(constant(0.5f)), 1e-4);
}

TEST(LevelMeterTest, RisesFastAndFallsSlowly)
{
    LevelMeter meter;
    const std::vector<float> loud = squareWave(1);
    const std::vector<float> quiet = constant(0);
    EXPECT_NEAR(*meter.consume(loud, 0), 0.6f, 1e-5);
    meter.consume(loud, 100);
    EXPECT_NEAR(meter.smoothed(), 0.84f, 1e-5);
    LevelMeter falling;
    for (int i = 0; i < 60; ++i)
        falling.consume(loud, i * 100);
    ASSERT_NEAR(falling.smoothed(), 1.0f, 1e-5);
    falling.consume(quiet, 10000);
    EXPECT_NEAR(falling.smoothed(), 0.8f, 1e-5);
    falling.consume(quiet, 10100);
    EXPECT_NEAR(falling.smoothed(), 0.64f, 1e-5);
}

TEST(LevelMeterTest, PublishesAtMostEveryFiftyMilliseconds)
{
    LevelMeter meter;
    const std::vector<float> loud = squareWave(1);
    std::vector<std::int64_t> published;
    for (std::int64_t t = 0; t <= 200; t += 20) {
        if (meter.consume(loud, t))
            published.push_back(t);
    }
    EXPECT_EQ(published, (std::vector<std::int64_t>{0, 60, 120, 180}));
    EXPECT_FALSE(meter.consume(std::span<const float>(), 1000));
}

} // namespace
