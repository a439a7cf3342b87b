// Microbenchmarks of the console grid: printing, scrolling, numbers, and presenting a frame.

#include "console/console.h"
#include "console/number.h"
#include "console/screen.h"
#include "platform/headless.h"

#include <benchmark/benchmark.h>

namespace zigzo {
namespace {

void printShortTexts(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        screen.moveCursor(3, 11);
        screen.printText(" 123 ");
        benchmark::DoNotOptimize(screen.cells());
    }
}
BENCHMARK(printShortTexts);

void printScrollingLines(benchmark::State& state) {
    Screen screen;
    const Text line(40, 'x');
    for (auto _ : state) {
        screen.printText(line); // at the bottom: every line scrolls the print area
        benchmark::DoNotOptimize(screen.cells());
    }
}
BENCHMARK(printScrollingLines);

void printWrappingText(benchmark::State& state) {
    Screen screen;
    const Text text = "Levels (press L) - where you move through increasingly tricky levels - a trail of 60 "
                      "moves you on to the next level.";
    for (auto _ : state) {
        screen.printText(text);
        screen.newLine();
        benchmark::DoNotOptimize(screen.cells());
    }
}
BENCHMARK(printWrappingText);

void formatNumbers(benchmark::State& state) {
    float value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(numberText(value));
        value += 1;
    }
}
BENCHMARK(formatNumbers);

void presentATick(benchmark::State& state) {
    // One tick of play as the console does it: the score, the head, then the poll that presents.
    HeadlessPlatform platform;
    Console console(platform);
    float score = 0;
    for (auto _ : state) {
        console.setColour(14);
        console.moveCursor(3, 11);
        console.printNumber(score++);
        console.newLine();
        console.setColour(10);
        console.moveCursor(12, 20);
        console.printText("\x08");
        benchmark::DoNotOptimize(console.pollKey());
    }
}
BENCHMARK(presentATick);

} // namespace
} // namespace zigzo
