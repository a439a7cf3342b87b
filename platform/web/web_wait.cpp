#include "platform/web/web_wait.h"

#include "console/platform.h"

#include <algorithm>
#include <cmath>

namespace zigzo::web {

namespace {
constexpr std::int64_t LongestSleepMs = 60'000;
constexpr double MsPerTick = TickSeconds * 1000.0;
} // namespace

std::int64_t ticksOfMs(double msSinceMidnight) {
    const auto ticks = static_cast<std::int64_t>(std::floor(msSinceMidnight / MsPerTick));
    return std::clamp<std::int64_t>(ticks, 0, TicksPerDay - 1);
}

WaitStep planWait(std::optional<std::int64_t> tick, std::int64_t startTick, double msSinceMidnight,
                  std::optional<std::int64_t> msToBlinkEdge) {
    std::int64_t sleep = LongestSleepMs;
    if (tick) {
        const std::int64_t now = ticksOfMs(msSinceMidnight);
        if (now >= *tick || now < startTick) return {true, 0};
        const double targetMs = *tick >= TicksPerDay ? 86'400'000.0 : static_cast<double>(*tick) * MsPerTick;
        // Rounded up, so the wake comes at or after the tick's first millisecond.
        sleep = std::min(sleep, static_cast<std::int64_t>(std::ceil(targetMs - msSinceMidnight)));
    }
    if (msToBlinkEdge) sleep = std::min(sleep, *msToBlinkEdge);
    return {false, static_cast<int>(std::clamp<std::int64_t>(sleep, 1, LongestSleepMs))};
}

} // namespace zigzo::web
