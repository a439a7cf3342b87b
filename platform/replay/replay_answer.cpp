/*
 * Packs each answer into one number, its payload times five plus its kind, and unpacks it again.
 * symbolOf and answerOf mirror each other case by case and move the same memory of the last clock
 * reading and date. Symbols must therefore be decoded in the order they were coded, each side
 * starting from a fresh AnswerSymbols of the same format. Decoding refuses a payload outside its
 * kind's range.
 */
#include "platform/replay/replay_answer.h"

#include "console/keyboard.h"
#include "platform/replay/replay_error.h"

namespace zigzo {

namespace {

// One fewer than the enum has, as Store has no remainder of its own; changing this number changes
// the meaning of the symbols in existing recordings.
constexpr std::uint64_t Kinds = 5;
// A store's answer rides on the break's symbols: payloads 0 and 1 are the break, 2 on the store.
constexpr std::uint64_t StoreBase = 2;
// The largest failure and location codes a store's answer holds.
constexpr std::int64_t MaxStoreFailure = 255;
constexpr std::int64_t MaxStoreLocation = 65535;

// The sign goes into the lowest bit, so small steps either way stay small: 0, -1, 1, -2 become 0,
// 1, 2, 3.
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
    case ReplayAnswer::Kind::Store:
        return "the high-score file's answer";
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
            // The expected scan code leaves only 1 + code: code 97 gives payload 98 and symbol
            // 490. Payload 0 stays free for no key.
            payload = 1 + code + 256u * static_cast<std::uint8_t>(scan ^ scanCodeOfAscii(code));
        }
        break;
    case ReplayAnswer::Kind::Break:
        payload = static_cast<std::uint64_t>(a.value);
        break;
    case ReplayAnswer::Kind::Store:
        // A store that went through is payload 2, so symbol 2 * 5 + 1 = 11; a pressed break is 6.
        payload = StoreBase + static_cast<std::uint64_t>(a.value);
        return payload * Kinds + static_cast<std::uint64_t>(ReplayAnswer::Kind::Break);
    case ReplayAnswer::Kind::Clock:
    case ReplayAnswer::Kind::WaitEnd:
        // Clock readings and wait ends share clock_: 5 ticks on gives payload 10, and passing
        // midnight gives a negative step.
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
    // Before format 4 such a symbol goes on to the Break case, which refuses it.
    if (kind == ReplayAnswer::Kind::Break && payload >= StoreBase && storeAnswers_) {
        const std::uint64_t value = payload - StoreBase;
        // A value other than 0 needs a failure code from 1 to 255 above its 16 bits of location.
        if (value != 0 && (value >> 16 > MaxStoreFailure || value >> 16 == 0))
            throw ReplayError("the recording is damaged (a high-score file's answer no file gives)");
        static_assert(MaxStoreLocation == 65535, "a location takes the value's low 16 bits");
        return {ReplayAnswer::Kind::Store, static_cast<std::int64_t>(value)};
    }
    switch (kind) {
    case ReplayAnswer::Kind::Key:
        // The largest payload a key gives is 1 + 255 + 256 * 255 = 65536.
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
        // Both readings lie within one day, so the step between them is shorter than a day. This
        // is tested before clock_ moves.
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
            // The limit is one more than year 65535 with month and day bytes of 255.
            if (payload > (std::uint64_t{1} << 32))
                throw ReplayError("the recording is damaged (a date out of range)");
            date_ = static_cast<std::int64_t>(payload) - 1;
        }
        a.value = date_;
        break;
    case ReplayAnswer::Kind::Store:
        break; // never the symbol's own kind: a break's symbols carry it
    }
    return a;
}

} // namespace zigzo
