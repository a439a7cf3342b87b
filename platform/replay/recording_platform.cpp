#include "platform/replay/recording_platform.h"

namespace zigzo {

void RecordingPlatform::keep(const ReplayAnswer& answer) {
    if (stream_)
        stream_->add(answer);
    else
        answers_.push_back(answer);
}

std::optional<KeyPress> RecordingPlatform::readKey() {
    const std::optional<KeyPress> key = inner_.readKey();
    keep(ReplayAnswer::key(key));
    return key;
}

bool RecordingPlatform::breakPressed() {
    const bool pressed = inner_.breakPressed();
    keep({ReplayAnswer::Kind::Break, pressed ? 1 : 0});
    return pressed;
}

std::int64_t RecordingPlatform::ticksSinceMidnight() {
    const std::int64_t ticks = inner_.ticksSinceMidnight();
    keep({ReplayAnswer::Kind::Clock, ticks});
    return ticks;
}

CalendarDate RecordingPlatform::today() {
    const CalendarDate date = inner_.today();
    keep(ReplayAnswer::date(date));
    return date;
}

void RecordingPlatform::waitFor(std::optional<std::int64_t> tick) {
    // What came before a long wait (for a key, or a pause) is on its way before the wait begins.
    if (stream_) stream_->aboutToWait(tick);
    inner_.waitFor(tick);
    // The game learns nothing from the wait, but a replay needs to know how long it lasted.
    keep({ReplayAnswer::Kind::WaitEnd, inner_.ticksSinceMidnight()});
}

void RecordingPlatform::storeAnswered(int failureCode, int locationCode) {
    keep(ReplayAnswer::store(failureCode, locationCode));
}

} // namespace zigzo
