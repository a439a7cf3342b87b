// A whole game on the headless backend: the title, a Levels game steered by a fixed script to a
// crash, the name entry and the tables. Reports the virtual game time played per run.

#include "console/console.h"
#include "main/program.h"
#include "platform/headless.h"
#include "scores/score_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zigzo {
namespace {

namespace fs = std::filesystem;

void scriptedGame(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("zigzo-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "ZIGZO4.HST";
    double virtualSeconds = 0;
    for (auto _ : state) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(25 * 2, '\n');
        HeadlessPlatform platform;
        // A square spiral inwards from wherever the head starts, until it runs into something.
        platform.type("L", 0.2);
        double at = 0.5;
        const char* turns = "X/Z'";
        for (int leg = 0; leg < 40; ++leg, at += 0.35)
            platform.type(std::string(1, turns[leg % 4]), at);
        platform.type(" ", at + 2);    // the crash sequence
        platform.type("ZZ\r", at + 3); // a name, if the result earns a place
        platform.type(" ", at + 4);    // the tables
        platform.type("Q\r", at + 5);  // the mode menu: quit, then the closing screen
        Console console(platform);
        ScoreFileStore scores(file);
        benchmark::DoNotOptimize(runProgram(console, scores));
        virtualSeconds += platform.elapsedSeconds();
    }
    state.counters["virtual_s"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kAvgIterations);
    fs::remove_all(dir);
}
BENCHMARK(scriptedGame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zigzo

BENCHMARK_MAIN();
