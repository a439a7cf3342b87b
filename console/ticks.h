#pragma once
// The PC timer's arithmetic, shared by every backend: whole ticks of the time of day, when a tick
// starts, and how a wait for one is planned. Pure: each backend brings its own clock (the machine's,
// the browser's, the headless one's virtual time) and asks these what it means.

#include "console/platform.h"

#include <cstdint>
#include <optional>

namespace zigzo {

inline constexpr std::int64_t MicrosPerDay = 86'400'000'000;

// Whole PC timer ticks in this many seconds since midnight, 0 to TicksPerDay - 1.
std::int64_t ticksOfSeconds(double secondsSinceMidnight);

// The same for a clock that counts whole microseconds since midnight.
std::int64_t ticksOfMicros(std::int64_t microsSinceMidnight);

// The first whole microsecond since midnight at which the count is `tick`, by ticksOfMicros; the end
// of the day (MicrosPerDay) for a tick of TicksPerDay or more.
std::int64_t firstMicrosOfTick(std::int64_t tick);

// Seconds from this moment (seconds since midnight) until the tick count reaches `tick`, or until
// midnight for a tick of TicksPerDay or more; 0 or less when already there.
double secondsUntilTick(double secondsSinceMidnight, std::int64_t tick);

// Whole milliseconds from this moment until the tick count reaches `tick`, rounded up so that a
// wake at that time finds the tick reached; at least 1 and at most a minute (LongestSleepMs), so that
// a clock set meanwhile is noticed.
std::int64_t msUntilTick(double secondsSinceMidnight, std::int64_t tick);

// The longest a wait sleeps before it looks at the clock again.
inline constexpr std::int64_t LongestSleepMs = 60'000;

struct WaitStep {
    bool done = false; // the wait is over: return at once
    int sleepMs = 0;   // else sleep this long, unless a key comes first
    friend bool operator==(const WaitStep&, const WaitStep&) = default;
};

// One step of a backend's waitFor: `tick` as waitFor got it (nothing: only a key ends the wait; a
// backend whose clock stands still passes nothing too), `startTick` as it found the count then, the
// clock now, and the milliseconds to the backend's own next wake-up, if it has one (the next blink
// edge while something blinks, the moment a lone Esc is settled). The wait is over once the count
// reaches the tick or falls back below startTick (midnight passed, or the clock was set back). Else
// the sleep ends at the first millisecond of the tick or at that wake-up, and lasts at most a
// minute; never 0, so a loop around it never spins.
WaitStep planWait(std::optional<std::int64_t> tick, std::int64_t startTick, double secondsSinceMidnight,
                  std::optional<std::int64_t> msToWake = std::nullopt);

} // namespace zigzo
