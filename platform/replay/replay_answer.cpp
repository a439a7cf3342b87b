#include "platform/replay/replay_answer.h"

#include "console/keyboard.h"
#include "platform/replay/replay_error.h"

namespace zigzo {

namespace {

constexpr std::uint64_t Kinds = 5;

std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t unzigzag(std::uint64_t u) {
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
}

} // namespace

const char* describe(ReplayAnswer::Kind kind) {
    switch (kind) {
    case ReplayAnswer::Kind::Key:
        return "a key";
    case ReplayAnswer::Kind::Break:
        return "the break";
    case ReplayAnswer::Kind::Clock:
        return "the clock";
    case ReplayAnswer::Kind::WaitEnd:
        return "the end of a wait";
    case ReplayAnswer::Kind::Date:
        return "the date";
    }
    return "?";
}

std::uint64_t AnswerSymbols::symbolOf(const ReplayAnswer& a) {
    std::uint64_t payload = 0;
    switch (a.kind) {
    case ReplayAnswer::Kind::Key:
        payload = static_cast<std::uint64_t>(a.value + 1);
        if (scanFromCode_ && a.value >= 0) {
            const auto code = static_cast<std::uint8_t>(a.value >> 8);
            const auto scan = static_cast<std::uint8_t>(a.value & 255);
            payload = 1 + code + 256u * static_cast<std::uint8_t>(scan ^ scanCodeOfAscii(code));
        }
        break;
    case ReplayAnswer::Kind::Break:
        payload = static_cast<std::uint64_t>(a.value);
        break;
    case ReplayAnswer::Kind::Clock:
    case ReplayAnswer::Kind::WaitEnd:
        payload = zigzag(a.value - clock_);
        clock_ = a.value;
        break;
    case ReplayAnswer::Kind::Date:
        payload = a.value == date_ ? 0 : static_cast<std::uint64_t>(a.value) + 1;
        date_ = a.value;
        break;
    }
    return payload * Kinds + static_cast<std::uint64_t>(a.kind);
}

ReplayAnswer AnswerSymbols::answerOf(std::uint64_t symbol) {
    const auto kind = static_cast<ReplayAnswer::Kind>(symbol % Kinds);
    const std::uint64_t payload = symbol / Kinds;
    ReplayAnswer a{kind, 0};
    switch (kind) {
    case ReplayAnswer::Kind::Key:
        if (payload > 65536) throw ReplayError("the recording is damaged (a key that no keyboard gives)");
        a.value = static_cast<std::int64_t>(payload) - 1;
        if (scanFromCode_ && a.value >= 0) {
            const auto code = static_cast<std::uint8_t>(a.value & 255);
            const auto scan = static_cast<std::uint8_t>((a.value >> 8) ^ scanCodeOfAscii(code));
            a.value = std::int64_t{code} * 256 + scan;
        }
        break;
    case ReplayAnswer::Kind::Break:
        if (payload > 1) throw ReplayError("the recording is damaged (a break that is neither on nor off)");
        a.value = static_cast<std::int64_t>(payload);
        break;
    case ReplayAnswer::Kind::Clock:
    case ReplayAnswer::Kind::WaitEnd: {
        const std::int64_t delta = unzigzag(payload);
        if (delta <= -TicksPerDay || delta >= TicksPerDay || clock_ + delta < 0 ||
            clock_ + delta >= TicksPerDay)
            throw ReplayError("the recording is damaged (a clock reading outside the day)");
        clock_ += delta;
        a.value = clock_;
        break;
    }
    case ReplayAnswer::Kind::Date:
        if (payload == 0) {
            if (date_ < 0) throw ReplayError("the recording is damaged (a date the same as none before)");
        } else {
            if (payload > (std::uint64_t{1} << 32))
                throw ReplayError("the recording is damaged (a date out of range)");
            date_ = static_cast<std::int64_t>(payload) - 1;
        }
        a.value = date_;
        break;
    }
    return a;
}

} // namespace zigzo
