// The cost of one ambient colour pass's arithmetic: the largest sample grid a pass visits
// (79 rows × 59 columns), every cell with a palette-like foreground and background.
#include "Models/AmbientScreenAccumulation.h"
#include "Models/AmbientTerminalColor.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_AccumulateLargestGrid(benchmark::State& state)
{
    std::vector<QColor> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(QColor::fromHsv(i * 22, 200, 220).toRgb());  // as the colour mapping gives them
    constexpr int rows = 79;
    constexpr int columns = 59;
    for (auto _ : state) {
        AmbientScreenAccumulation screen;
        for (int row = 0; row < rows; ++row) {
            const int band = AmbientScreenAccumulation::bandOfRow(row, rows);
            for (int column = 0; column < columns; ++column)
                screen.addCell(band, palette[size_t((row + column) % 16)], palette[size_t((row * 3 + column) % 16)]);
        }
        const AmbientTerminalColor tint = AmbientTerminalColor::make(screen.target(), screen.bandTargets());
        benchmark::DoNotOptimize(tint.energy);
    }
    state.SetItemsProcessed(state.iterations() * rows * columns);
}
BENCHMARK(BM_AccumulateLargestGrid);

BENCHMARK_MAIN();
