#include "platform/replay/replay_platform.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zigzo {

namespace {

constexpr std::uint8_t EscapeCode = 27;

std::string secondsText(std::int64_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ticks) * TickSeconds);
    return text;
}

} // namespace

ReplayPlatform::ReplayPlatform(std::vector<ReplayAnswer> answers, Platform* display, double speed)
    : own_(std::make_unique<AnswerList>(std::move(answers))), answers_(own_.get()), display_(display),
      speed_(display ? speed : 0) {}

ReplayPlatform::ReplayPlatform(AnswerSource& answers, Platform* display, double speed)
    : answers_(&answers), display_(display), speed_(display ? speed : 0) {}

ReplayAnswer ReplayPlatform::take(ReplayAnswer::Kind kind) {
    const auto at = [&] {
        return " at answer " + std::to_string(next_ + 1) + " of " + std::to_string(answers_->count()) + ", " +
               secondsText(recordedStart_ ? recordedNow_ - *recordedStart_ : 0) + " into the recording";
    };
    if (next_ == answers_->count())
        throw ReplayStopped(ReplayStopped::Why::RanOut, std::string("the replay diverged") + at() +
                                                            ": the game asked for " + describe(kind) +
                                                            " after the recording's end");
    ReplayAnswer answer;
    try {
        answer = answers_->next();
    } catch (const ReplayError& e) {
        throw ReplayStopped(ReplayStopped::Why::Damaged, std::string(e.what()) + at());
    }
    if (answer.kind != kind)
        throw ReplayStopped(ReplayStopped::Why::Diverged,
                            std::string("the replay diverged") + at() + ": the game asked for " +
                                describe(kind) + ", the recording holds " + describe(answer.kind));
    ++next_;
    return answer;
}

void ReplayPlatform::followClock(std::int64_t tick) {
    if (!recordedStart_) {
        recordedStart_ = tick;
        recordedNow_ = tick;
        if (speed_ > 0) displayStart_ = static_cast<double>(displayTicks());
    } else {
        std::int64_t step = tick - lastRecordedTick_;
        if (step < -TicksPerDay / 2) step += TicksPerDay; // midnight passed
        if (step > 0) recordedNow_ += step;               // a clock set back does not pace
    }
    lastRecordedTick_ = tick;
    pace();
}

std::int64_t ReplayPlatform::displayTicks() {
    const std::int64_t tick = display_->ticksSinceMidnight();
    if (lastDisplayTick_ >= 0 && tick < lastDisplayTick_ - TicksPerDay / 2) ++displayDays_;
    lastDisplayTick_ = tick;
    return displayDays_ * TicksPerDay + tick;
}

void ReplayPlatform::pace() {
    if (speed_ <= 0) return;
    for (;;) {
        takePlayersKeys();
        const std::int64_t now = displayTicks();
        if (paused_) {
            display_->waitFor(std::nullopt);
            continue;
        }
        const auto due = static_cast<std::int64_t>(
            std::ceil(displayStart_ + static_cast<double>(recordedNow_ - *recordedStart_) / speed_ - 1e-9));
        if (now >= due) return;
        // The display's clock falls back at midnight: wait for that first.
        const std::int64_t dayOfDue = due - displayDays_ * TicksPerDay;
        display_->waitFor(dayOfDue < TicksPerDay ? dayOfDue : TicksPerDay);
    }
}

void ReplayPlatform::takePlayersKeys() {
    if (!display_) return;
    if (display_->breakPressed())
        throw ReplayStopped(ReplayStopped::Why::Break, "the replay was ended by the break");
    while (const std::optional<KeyPress> key = display_->readKey()) {
        if (key->code == EscapeCode || key->code == 'Q' || key->code == 'q')
            throw ReplayStopped(ReplayStopped::Why::Player, "the replay was stopped");
        if (key->code == ' ') {
            paused_ = !paused_;
            if (!paused_ && recordedStart_) {
                // Resume where it stood: the pause takes no recorded time.
                displayStart_ = static_cast<double>(displayTicks()) -
                                static_cast<double>(recordedNow_ - *recordedStart_) / speed_;
            }
        }
    }
}

// The player's keys are looked at with every frame and every wait: never between two answers.
void ReplayPlatform::present(const Grid& cells, const Cursor& cursor) {
    if (!display_) return;
    display_->present(cells, cursor);
    takePlayersKeys();
}

std::optional<KeyPress> ReplayPlatform::readKey() {
    return take(ReplayAnswer::Kind::Key).keyPress();
}

bool ReplayPlatform::breakPressed() {
    return take(ReplayAnswer::Kind::Break).value != 0;
}

std::int64_t ReplayPlatform::ticksSinceMidnight() {
    const std::int64_t tick = take(ReplayAnswer::Kind::Clock).value;
    followClock(tick);
    return tick;
}

CalendarDate ReplayPlatform::today() {
    return take(ReplayAnswer::Kind::Date).calendarDate();
}

void ReplayPlatform::waitFor(std::optional<std::int64_t>) {
    followClock(take(ReplayAnswer::Kind::WaitEnd).value);
}

std::pair<int, int> ReplayPlatform::storeAnswer() {
    const std::int64_t value = take(ReplayAnswer::Kind::Store).value;
    return {static_cast<int>(value >> 16), static_cast<int>(value & 65535)};
}

} // namespace zigzo
