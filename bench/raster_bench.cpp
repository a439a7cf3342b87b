// Microbenchmarks of the pixel screen: a whole frame, one changed cell, a blink edge, nothing changed.

#include "platform/raster/raster.h"
#include "testing/fixture_font.h"

#include <benchmark/benchmark.h>

namespace zigzo {
namespace {

// Code i * 7 wraps modulo 256 and 7 is odd, so 256 cells in a row hold 256 different codes: cell
// 37 gives 259, stored as 3. Foregrounds cycle through 0-15 on background 0.
Grid busyScreen() {
    Grid grid{};
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = {static_cast<std::uint8_t>(i * 7), {static_cast<std::uint8_t>(i % 16), 0, false}};
    return grid;
}

void rasterWholeFrame(benchmark::State& state) {
    Raster raster(testing::fixtureFont());
    const Grid grid = busyScreen();
    for (auto _ : state) {
        // Without this the grid, equal on every pass, would count as already drawn after the first
        // one.
        raster.invalidate();
        benchmark::DoNotOptimize(raster.draw(grid, {}, {}));
    }
}
BENCHMARK(rasterWholeFrame);

void rasterOneStep(benchmark::State& state) {
    Raster raster(testing::fixtureFont());
    Grid grid = busyScreen();
    // Puts the first full frame outside the timed loop.
    raster.draw(grid, {}, {});
    int i = 0;
    for (auto _ : state) {
        // XOR with a nonzero mask always changes the code: cell 1 goes from 7 to 82, and back to 7
        // a thousand passes later.
        grid[static_cast<size_t>(i++ % 1000)].code ^= 0x55; // one cell a tick, as a step of the head
        benchmark::DoNotOptimize(raster.draw(grid, {}, {}));
    }
}
BENCHMARK(rasterOneStep);

void rasterCursorBlink(benchmark::State& state) {
    Raster raster(testing::fixtureFont());
    const Grid grid = busyScreen();
    const Cursor cursor{10, 28, true};
    bool shown = true;
    for (auto _ : state) {
        // Grid and cursor stay fixed, so successive draws differ only in this flag.
        shown = !shown;
        benchmark::DoNotOptimize(raster.draw(grid, cursor, {true, shown}));
    }
}
BENCHMARK(rasterCursorBlink);

void rasterNothingChanged(benchmark::State& state) {
    Raster raster(testing::fixtureFont());
    const Grid grid = busyScreen();
    raster.draw(grid, {}, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(raster.draw(grid, {}, {}));
}
BENCHMARK(rasterNothingChanged);

} // namespace
} // namespace zigzo
