#include "platform/headless.h"

#include "console/keyboard.h"
#include "console/ticks.h"

#include <algorithm>
#include <limits>

namespace zigzo {

namespace {

// Clock and key polls in a row that find nothing and never wait: a loop that spins instead of
// sleeping. Far more than any loop of the game makes between two waits.
constexpr std::int64_t SpinLimit = 1'000'000;

// The tick count at this absolute virtual time, which may lie days after the first midnight.
std::int64_t tickOfMicros(std::int64_t micros) {
    return ticksOfMicros(micros % MicrosPerDay);
}

} // namespace

HeadlessPlatform::HeadlessPlatform(double startSeconds, CalendarDate date)
    : startMicros_(toMicros(startSeconds)), nowMicros_(startMicros_),
      stopMicros_(std::numeric_limits<std::int64_t>::max()), date_(date) {
    display_.fill(Cell{});
}

void HeadlessPlatform::press(KeyPress key, double atSeconds) {
    const std::int64_t at =
        std::max(startMicros_ + toMicros(atSeconds), keys_.empty() ? 0 : keys_.back().atMicros);
    keys_.push_back({at, key});
}

void HeadlessPlatform::type(std::string_view text, double atSeconds) {
    for (char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        press({code, scanCodeOfAscii(code)}, atSeconds);
    }
}

void HeadlessPlatform::pressBreak(double atSeconds) {
    breakMicros_ = startMicros_ + toMicros(atSeconds);
}

void HeadlessPlatform::present(const Grid& cells, const Cursor& cursor) {
    display_ = cells;
    displayCursor_ = cursor;
    ++presents_;
}

void HeadlessPlatform::countIdlePoll() {
    if (++idlePolls_ > SpinLimit) throw std::logic_error("the program polls without ever waiting");
}

std::optional<KeyPress> HeadlessPlatform::readKey() {
    if (keys_.empty() || keys_.front().atMicros > nowMicros_) {
        countIdlePoll();
        return std::nullopt;
    }
    idlePolls_ = 0;
    stalledWaits_ = 0;
    const KeyPress key = keys_.front().key;
    keys_.pop_front();
    return key;
}

bool HeadlessPlatform::breakPressed() {
    return breakMicros_ >= 0 && breakMicros_ <= nowMicros_;
}

std::int64_t HeadlessPlatform::ticksSinceMidnight() {
    countIdlePoll();
    return tickOfMicros(nowMicros_);
}

void HeadlessPlatform::waitFor(std::optional<std::int64_t> tick) {
    idlePolls_ = 0;
    ++waits_;
    // A break marked before the wait does not end it: the console acts on the mark only when it
    // prints or takes a key, so a wait that returned at once would leave its caller spinning.
    if (!keys_.empty() && keys_.front().atMicros <= nowMicros_) {
        countStalledWait();
        return;
    }

    const std::int64_t dayStart = nowMicros_ - nowMicros_ % MicrosPerDay;
    std::int64_t wake = std::numeric_limits<std::int64_t>::max();
    if (tick) wake = dayStart + firstMicrosOfTick(*tick);
    if (tick && tickOfMicros(nowMicros_) >= *tick) wake = nowMicros_;
    if (!keys_.empty()) wake = std::min(wake, keys_.front().atMicros);
    if (breakMicros_ > nowMicros_) wake = std::min(wake, breakMicros_);
    if (wake == std::numeric_limits<std::int64_t>::max() || wake > stopMicros_) throw ScriptEnded();
    if (wake <= nowMicros_) {
        countStalledWait();
        return;
    }
    nowMicros_ = wake;
    stalledWaits_ = 0;
}

void HeadlessPlatform::countStalledWait() {
    if (++stalledWaits_ > SpinLimit)
        throw std::logic_error("the program waits again and again without reading a key");
}

} // namespace zigzo
