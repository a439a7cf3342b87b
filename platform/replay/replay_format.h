#pragma once
// A recording: what a platform answered a game, in order, and the file that carries it.
//
// The game is a pure function of what its platform tells it, so these answers play the same game
// again on any backend: every key read (or none), every look at the break, every clock reading, every
// date, and where each wait ended (the game never sees that, but a replay paces itself by it). With
// them goes the high-score file as the game found it at the start, since whether a name is asked for
// and what the tables show depend on it.
//
// The file is two lines of text:
//
//   zigzo-replay 2 4.03 levels 2026-12-22 245
//   <the answers, base64url>
//
// The header names the format (2; format 1 is still read), the game's version, the mode and final
// score of the last game that ended ("none" and "-" when none did) and the date the recording began.
// The second line is the answers as bytes in base64url without padding, so it survives copy and
// paste and a URL fragment; spaces and line breaks inside it are ignored. The bytes: the number of
// answers, the high-score file (its length + 1, then its bytes in runs as below; 0 when there was
// none), the answers in runs, and a CRC-32 of the header line and the bytes before it.
//
// The answers in runs: each answer is a small number (its kind and value; a clock reading as the
// difference from the reading before, a date as "the same again" where it is, a key as its
// character and its scan code's exclusive or with the US keyboard's for that character). Coder and
// reader keep the same model: after the last 24, 12, 4 or 1 answers, the answer that came after
// them before, which a single miss does not change (it changes on the second miss running). Most
// answers are what the model expects (the clock steps on as it did, no key, no break), so the stream
// holds only runs of expected answers and the answers between them: each as one number, the run's
// length times 32 plus the unexpected answer's place among the last 31 different unexpected answers
// (31: the answer itself follows). A run of equal answers is one such entry.
//
// Format 1 differs in three things: the model looks after the last 12, 4 or 1 answers and takes
// each miss at once, a key's scan code goes as it stands, and a token is the run times 16 plus a
// place among the last 15.

#include "console/platform.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zigzo {

struct ReplayAnswer {
    enum class Kind : std::uint8_t { Key, Break, Clock, WaitEnd, Date };
    Kind kind = Kind::Key;
    // Key: -1 for no key, else code * 256 + scan. Break: 0 or 1. Clock, WaitEnd: the tick count.
    // Date: year * 65536 + month * 256 + day.
    std::int64_t value = 0;
    friend bool operator==(const ReplayAnswer&, const ReplayAnswer&) = default;

    static ReplayAnswer key(std::optional<KeyPress> k) {
        return {Kind::Key, k ? std::int64_t{k->code} * 256 + k->scan : -1};
    }
    static ReplayAnswer date(const CalendarDate& d) {
        return {Kind::Date, std::int64_t{d.year} * 65536 + (d.month & 255) * 256 + (d.day & 255)};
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

// "a key", "the break", "the clock", "the end of a wait", "the date".
const char* describe(ReplayAnswer::Kind kind);

// A recording that cannot be read, or does not fit this game: the message is one line for the player.
struct ReplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr int ReplayFormatVersion = 2; // and format 1 is still read
// A recording holds at most this many answers (days of play): a file cannot make a replay run for ever.
inline constexpr std::int64_t MaxReplayAnswers = std::int64_t{1} << 25;

struct ReplayHeader {
    int format = ReplayFormatVersion;
    std::string gameVersion;   // one word, as the game that made it names itself
    std::string mode = "none"; // "classic", "levels" or "none": the last game that ended
    std::int64_t score = -1;   // its final score; -1 when no game ended
    CalendarDate date;         // the day the recording began
    friend bool operator==(const ReplayHeader& a, const ReplayHeader& b) {
        return a.format == b.format && a.gameVersion == b.gameVersion && a.mode == b.mode &&
               a.score == b.score && a.date.year == b.date.year && a.date.month == b.date.month &&
               a.date.day == b.date.day;
    }
};

struct Recording {
    ReplayHeader header;
    std::optional<std::string> scoreFile; // the high-score file's bytes at the start; none: no file
    std::vector<ReplayAnswer> answers;
};

// The two lines of the file, ended by a line feed.
std::string writeRecording(const Recording& recording);

// The pieces of the body's text: the CRC-32 (of the header line and the body's bytes, one after the
// other) that guards it, and the bytes as base64url without padding.
std::uint32_t crc32(std::string_view a, std::string_view b);
std::string base64url(std::string_view bytes);

// Reads a file's text, which may also be a link the web page shared (its address, "#replay=" and the
// recording with a URL's escapes). Fails with a ReplayError that says what is wrong: not a recording, a
// format or version this game does not read (when `gameVersion` is given), a damaged header or body.
// `maxAnswers` bounds the answers read.
Recording readRecording(std::string_view text, std::optional<std::string_view> gameVersion = std::nullopt,
                        std::int64_t maxAnswers = MaxReplayAnswers);

// The model coder and reader share: the answer that followed the same few answers the last time
// (format 1), or the last two times but one miss (format 2), looked up after the last 24, 12, 4 or 1
// answers (format 1: 12, 4 or 1), the longest that has been seen first.
class AnswerModel {
  public:
    explicit AnswerModel(int format);
    std::uint64_t expected() const;
    void add(std::uint64_t symbol);

  private:
    struct Expectation {
        std::uint64_t symbol;
        bool held; // it came true last time: one miss does not change it
    };
    std::uint64_t contextHash(int order) const;
    std::vector<int> orders_;
    bool steady_ = false;
    std::vector<std::uint64_t> history_;
    std::vector<std::unordered_map<std::uint64_t, Expectation>> next_;
};

} // namespace zigzo
