#include "platform/idle_quit.h"

#include "console/keyboard.h"

#include <algorithm>
#include <cmath>

namespace zigzo {

std::int64_t IdleQuitPlatform::ticksOfMinutes(double minutes) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(minutes * 60 / TickSeconds)));
}

std::int64_t IdleQuitPlatform::sinceKey(std::int64_t now) {
    if (!lastKey_) lastKey_ = now;
    std::int64_t ticks = now - *lastKey_;
    if (ticks < -TicksPerDay / 2) {
        ticks += TicksPerDay; // midnight passed
    } else if (ticks < 0) {
        // The clock was set back (the end of summer time): the count starts again rather than
        // taking the hour for a day.
        lastKey_ = now;
        ticks = 0;
    }
    return ticks;
}

std::optional<KeyPress> IdleQuitPlatform::readKey() {
    if (std::optional<KeyPress> key = backend_.readKey()) {
        lastKey_ = backend_.ticksSinceMidnight();
        return key;
    }
    if (ended_ || sinceKey(backend_.ticksSinceMidnight()) >= limit_) {
        ended_ = true;
        return IdleEndKey;
    }
    return std::nullopt;
}

void IdleQuitPlatform::waitFor(std::optional<std::int64_t> tick) {
    const std::int64_t now = backend_.ticksSinceMidnight();
    const std::int64_t left = limit_ - sinceKey(now);
    if (ended_ || left <= 0) return; // the next key read ends it
    // A wait for a key ends at the limit. The backend's clock falls back at midnight, which ends
    // its wait too; the count goes on.
    const std::int64_t limitTick = std::min(now + left, TicksPerDay);
    backend_.waitFor(tick ? std::min(*tick, limitTick) : limitTick);
}

} // namespace zigzo
