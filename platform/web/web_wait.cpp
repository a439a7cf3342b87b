/*
 * Plans a single sleep from the times it is given and keeps no state, so the caller must read the
 * clock afresh and ask again after each sleep.
 */
#include "platform/web/web_wait.h"

#include "platform/clock.h"

#include <algorithm>

namespace zigzo::web {

namespace {
constexpr std::int64_t LongestSleepMs = 60'000;
} // namespace

std::int64_t ticksOfMs(double msSinceMidnight) { return ticksOfSeconds(msSinceMidnight / 1000.0); }

WaitStep planWait(std::optional<std::int64_t> tick, std::int64_t startTick, double msSinceMidnight,
                  std::optional<std::int64_t> msToBlinkEdge) {
    std::int64_t sleep = LongestSleepMs;
    if (tick) {
        const std::int64_t now = ticksOfMs(msSinceMidnight);
        // A wait begun at tick 99 for tick 100 that finds the clock at 5 ends here, not a day
        // later.
        if (now >= *tick || now < startTick) return {true, 0};
        sleep = std::min(sleep, msUntilTick(msSinceMidnight / 1000.0, *tick));
    }
    if (msToBlinkEdge) sleep = std::min(sleep, *msToBlinkEdge);
    return {false, static_cast<int>(std::clamp<std::int64_t>(sleep, 1, LongestSleepMs))};
}

} // namespace zigzo::web
