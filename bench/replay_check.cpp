// Checks of one recording, one after another in one process, as `zigzo --replay FILE --check` makes
// each: the file read, its header and chunks read, the replay run at once with no display. Prints
// the checks made, the CPU and wall time they took and the checks a second. A measurement, not a
// test (bench/replay_check.sh runs it).
//
// Usage: replay_check FILE [SECONDS]   (checks for about SECONDS of wall time, 3 by default)

#include "main/recording_files.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace {

double cpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 3.0;
    using Clock = std::chrono::steady_clock;
    try {
        const Clock::time_point began = Clock::now();
        const double cpuBegan = cpuSeconds();
        long checks = 0;
        double wall = 0;
        do {
            const std::unique_ptr<zigzo::RecordingReader> recording = zigzo::readRecordingFile(argv[1]);
            const zigzo::ReplayOutcome outcome = zigzo::replaySession(*recording, nullptr, 0);
            if (!outcome.ranToTheEnd || !outcome.matchesHeader) {
                std::fprintf(stderr, "%s: the recording does not check: %s\n", argv[1], outcome.line.c_str());
                return 1;
            }
            ++checks;
            wall = std::chrono::duration<double>(Clock::now() - began).count();
        } while (wall < seconds);
        const double cpu = cpuSeconds() - cpuBegan;
        std::printf(
            "in one process: %ld checks in %.2f s (%.2f s of CPU), %.0f a second, %.2f ms of CPU each\n",
            checks, wall, cpu, static_cast<double>(checks) / wall, cpu * 1000 / static_cast<double>(checks));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
