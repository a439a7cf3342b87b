#pragma once
// The real clock, shared by the backends that play on this machine (the terminal and the window; the
// web page has the browser's): the local time of day and today's date, and a monotonic clock for
// timeouts and blink. What the time of day means in PC timer ticks is console/ticks.h.

#include "console/platform.h"
#include "console/ticks.h"

#include <cstdint>

namespace zigzo {

// The local time of day and date, read together: now, or as they were this many milliseconds ago.
struct LocalNow {
    double secondsSinceMidnight = 0;
    CalendarDate date;
};
LocalNow localNow(std::int64_t agoMs = 0);
// The same at a moment of the real-time clock: seconds and nanoseconds since the epoch.
LocalNow localTimeAt(std::int64_t seconds, long nanoseconds);

// Milliseconds (and microseconds) of a clock that never jumps, from an unspecified start.
std::int64_t monotonicMs();
std::int64_t monotonicUs();

} // namespace zigzo
