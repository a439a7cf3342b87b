#pragma once
// One answer a platform gave the game, and the small number each becomes in a recording's file.

#include "console/platform.h"

#include <cstdint>
#include <optional>

namespace zigzo {

struct ReplayAnswer {
    enum class Kind : std::uint8_t { Key, Break, Clock, WaitEnd, Date, Store };
    Kind kind = Kind::Key;
    // Key: -1 for no key, else code * 256 + scan. Break: 0 or 1. Clock, WaitEnd: the tick count.
    // Date: year * 65536 + month * 256 + day. Store: how a load or save of the high-score file
    // ended, 0 where it went through, else its failure code * 65536 + its location code.
    std::int64_t value = 0;
    friend bool operator==(const ReplayAnswer&, const ReplayAnswer&) = default;

    static ReplayAnswer key(std::optional<KeyPress> k) {
        return {Kind::Key, k ? std::int64_t{k->code} * 256 + k->scan : -1};
    }
    static ReplayAnswer date(const CalendarDate& d) {
        return {Kind::Date, std::int64_t{d.year} * 65536 + (d.month & 255) * 256 + (d.day & 255)};
    }
    static ReplayAnswer store(int failureCode, int locationCode) {
        return {Kind::Store, std::int64_t{failureCode} * 65536 + locationCode};
    }
    std::optional<KeyPress> keyPress() const {
        if (value < 0) return std::nullopt;
        return KeyPress{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 255)};
    }
    CalendarDate calendarDate() const {
        return {static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 255),
                static_cast<int>(value & 255)};
    }
};

// "a key", "the break", "the clock", "the end of a wait", "the date", "the high-score file's answer".
const char* describe(ReplayAnswer::Kind kind);

// Answers as symbols and back. Each answer is its kind and a value: a clock reading as the
// difference from the reading before, a date as "the same again" where it is, a key as its
// character and its scan code's exclusive or with the US keyboard's for that character (format 1:
// the scan code as it stands). Coder and reader each keep one of these, which remembers the last
// clock reading and the last date. A store's answer (format 4 on) is a break's symbol past its two
// values, so that the symbols of the other answers are those of format 3.
class AnswerSymbols {
  public:
    explicit AnswerSymbols(int format) : scanFromCode_(format != 1), storeAnswers_(format >= 4) {}
    std::uint64_t symbolOf(const ReplayAnswer& answer);
    // Fails with a ReplayError for a symbol no answer gives.
    ReplayAnswer answerOf(std::uint64_t symbol);

  private:
    bool scanFromCode_;
    bool storeAnswers_;
    std::int64_t clock_ = 0;
    std::int64_t date_ = -1;
};

} // namespace zigzo
