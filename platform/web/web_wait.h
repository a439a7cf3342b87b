#pragma once
// The clock of the page and how long a wait sleeps. Pure: the web backend reads the browser's local
// time and its monotonic clock and asks these what to do.

#include <cstdint>
#include <optional>

namespace zigzo::web {

// Whole PC timer ticks in this many milliseconds since local midnight, 0 to TicksPerDay - 1.
std::int64_t ticksOfMs(double msSinceMidnight);

struct WaitStep {
    bool done = false; // the tick is reached (or the clock fell back at midnight): return at once
    int sleepMs = 0;   // else sleep this long, unless a key comes first
};

// One step of waitFor: `tick` and `startTick` as waitFor got them and found them, the local time now,
// and the milliseconds to the next blink edge while the screen shows something blinking. The sleep
// ends at the first millisecond of the tick or at the blink edge, and lasts at most a minute, so a
// clock that was set meanwhile is noticed. Never 0 while not done: the page always gets its turn.
WaitStep planWait(std::optional<std::int64_t> tick, std::int64_t startTick, double msSinceMidnight,
                  std::optional<std::int64_t> msToBlinkEdge);

} // namespace zigzo::web
