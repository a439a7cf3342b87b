#include "platform/replay/recording_platform.h"

namespace zigzo {

std::optional<KeyPress> RecordingPlatform::readKey() {
    const std::optional<KeyPress> key = inner_.readKey();
    answers_.push_back(ReplayAnswer::key(key));
    return key;
}

bool RecordingPlatform::breakPressed() {
    const bool pressed = inner_.breakPressed();
    answers_.push_back({ReplayAnswer::Kind::Break, pressed ? 1 : 0});
    return pressed;
}

std::int64_t RecordingPlatform::ticksSinceMidnight() {
    const std::int64_t ticks = inner_.ticksSinceMidnight();
    answers_.push_back({ReplayAnswer::Kind::Clock, ticks});
    return ticks;
}

CalendarDate RecordingPlatform::today() {
    const CalendarDate date = inner_.today();
    answers_.push_back(ReplayAnswer::date(date));
    return date;
}

void RecordingPlatform::waitFor(std::optional<std::int64_t> tick) {
    inner_.waitFor(tick);
    // The game learns nothing from the wait, but a replay needs to know how long it lasted.
    answers_.push_back({ReplayAnswer::Kind::WaitEnd, inner_.ticksSinceMidnight()});
}

} // namespace zigzo
