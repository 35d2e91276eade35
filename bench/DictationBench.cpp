// The dictation work done on every audio buffer and every recognition result: the level of a
// 1024-sample buffer, and the shell formatting of a partial transcript.
#include "Platform/Audio/LevelMeter.h"
#include "Services/Dictation/ShellDictationFormatter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

static void BM_LevelOf1024Samples(benchmark::State& state)
{
    std::vector<std::int16_t> samples(1024);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(8000 * std::sin(double(i) / 7));
    LevelMeter meter;
    std::int64_t now = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(meter.consume(std::span<const std::int16_t>(samples), now));
        now += 64;
    }
}
BENCHMARK(BM_LevelOf1024Samples);

static void BM_FormatPartialTranscript(benchmark::State& state)
{
    const QString transcript = QStringLiteral("cat file dot txt pipe grep dash i error greater than out dot log enter");
    for (auto _ : state)
        benchmark::DoNotOptimize(ShellDictationFormatter::format(transcript));
}
BENCHMARK(BM_FormatPartialTranscript);

BENCHMARK_MAIN();
