#pragma once
// The real clock, shared by the backends that play on this machine (the terminal and the window; the
// web page uses its tick arithmetic with the browser's time):
// local time of day as PC timer ticks, today's date, and a monotonic clock for timeouts and blink.

#include "console/platform.h"

#include <cstdint>

namespace zigzo {

// Whole PC timer ticks in this many seconds since midnight, 0 to TicksPerDay - 1.
std::int64_t ticksOfSeconds(double secondsSinceMidnight);

// Seconds from this moment (seconds since midnight) until the tick count reaches `tick`, or until
// midnight for a tick of TicksPerDay or more; 0 or less when already there.
double secondsUntilTick(double secondsSinceMidnight, std::int64_t tick);

// Whole milliseconds from this moment until the tick count reaches `tick`, rounded up so that a
// wake at that time finds the tick reached; at least 1 and at most a minute, so that a clock set
// meanwhile is noticed.
std::int64_t msUntilTick(double secondsSinceMidnight, std::int64_t tick);

// The local time of day and date, read together: now, or as they were this many milliseconds ago.
struct LocalNow {
    double secondsSinceMidnight = 0;
    CalendarDate date;
};
LocalNow localNow(std::int64_t agoMs = 0);

// Milliseconds of a clock that never jumps, from an unspecified start.
std::int64_t monotonicMs();

} // namespace zigzo
