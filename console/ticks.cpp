#include "console/ticks.h"

#include <algorithm>
#include <cmath>

namespace zigzo {

std::int64_t ticksOfSeconds(double secondsSinceMidnight) {
    // Clamped before it becomes a whole number, and rounded down by hand: the backends ask this
    // several times a tick, and std::floor would be a call into the maths library each time.
    const double ticks = secondsSinceMidnight / TickSeconds;
    if (!(ticks >= 0)) return 0;
    if (ticks >= static_cast<double>(TicksPerDay - 1)) return TicksPerDay - 1;
    return static_cast<std::int64_t>(ticks); // truncation is the floor of a value >= 0
}

std::int64_t ticksOfMicros(std::int64_t microsSinceMidnight) {
    return ticksOfSeconds(static_cast<double>(microsSinceMidnight) / 1e6);
}

std::int64_t firstMicrosOfTick(std::int64_t tick) {
    if (tick >= TicksPerDay) return MicrosPerDay;
    if (tick <= 0) return 0;
    // Near the exact start; the rounding of the division in ticksOfSeconds decides the last step.
    auto micros = static_cast<std::int64_t>(std::ceil(static_cast<double>(tick) * TickSeconds * 1e6));
    while (ticksOfMicros(micros) < tick)
        ++micros;
    while (ticksOfMicros(micros - 1) >= tick)
        --micros;
    return micros;
}

double secondsUntilTick(double secondsSinceMidnight, std::int64_t tick) {
    const double target = tick >= TicksPerDay ? 86400.0 : static_cast<double>(tick) * TickSeconds;
    return target - secondsSinceMidnight;
}

std::int64_t msUntilTick(double secondsSinceMidnight, std::int64_t tick) {
    const double ms = std::ceil(secondsUntilTick(secondsSinceMidnight, tick) * 1000.0);
    return static_cast<std::int64_t>(std::clamp(ms, 1.0, static_cast<double>(LongestSleepMs)));
}

WaitStep planWait(std::optional<std::int64_t> tick, std::int64_t startTick, double secondsSinceMidnight,
                  std::optional<std::int64_t> msToWake) {
    std::int64_t sleep = LongestSleepMs;
    if (tick) {
        const std::int64_t now = ticksOfSeconds(secondsSinceMidnight);
        if (now >= *tick || now < startTick) return {true, 0};
        sleep = msUntilTick(secondsSinceMidnight, *tick);
    }
    if (msToWake) sleep = std::min(sleep, *msToWake);
    return {false, static_cast<int>(std::clamp<std::int64_t>(sleep, 1, LongestSleepMs))};
}

} // namespace zigzo
