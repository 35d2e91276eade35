// The cost of one ambient colour pass over a real terminal view: a large screen (240 × 100;
// the pass visits every second row and every eighth column) whose every cell has a 256-colour
// foreground and background, read through the view's colour mapping.
#include "Platform/ManualClock.h"
#include "Platform/TerminalView/TerminalView.h"
#include "Services/AmbientTerminalColorSampler.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QByteArray colourfulScreen(int columns, int rows)
{
    QByteArray bytes = "\x1b[H";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            bytes += "\x1b[38;5;" + QByteArray::number((row + column) % 256) + ";48;5;"
                + QByteArray::number((row * 7 + column) % 256) + "mx";
        }
    }
    return bytes;
}

} // namespace

static void BM_AmbientPassOnALargeScreen(benchmark::State& state)
{
    constexpr int columns = 240;
    constexpr int rows = 100;
    ManualClock clock;
    TerminalView view(clock);
    view.emulator().resize(columns, rows);
    view.feed(colourfulScreen(columns, rows));
    AmbientTerminalColorSampler sampler(&view, clock, [] { return true; });
    for (auto _ : state) {
        sampler.requestOutputPass();
        clock.advance(AmbientTerminalColorSampler::outputDelay);
        benchmark::DoNotOptimize(sampler.value().energy);
    }
}
BENCHMARK(BM_AmbientPassOnALargeScreen);

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
