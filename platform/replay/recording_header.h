#pragma once
// A recording's first line: what it is, the format, the game's version and the day it began.
//
//   zigzo-replay 5 4.03 2026-12-22
//   zigzo-replay 2 4.03 levels 2026-12-22 245      (formats 1 and 2: the last game's mode and score)
//
// From format 3 on the last game's mode and score come with the answers, at the end of each game;
// format 4 is format 3 with the high-score file's answers among them; format 5 is format 4 with the
// high-score file the session found coded against the shipped one (answer_model.h).

#include "console/platform.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zigzo {

inline constexpr std::string_view RecordingMagic = "zigzo-replay";
inline constexpr int ReplayFormatVersion = 5; // and formats 1 to 4 are still read
// The longest first line read: a header is some 40 characters.
inline constexpr size_t MaxHeaderLength = 256;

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

// The header's line, without its line break.
std::string headerLine(const ReplayHeader& header);
// Its line read back; fails with a ReplayError that says which field is wrong, or that it is not a
// recording at all, or of a format this game does not read.
ReplayHeader parseHeaderLine(std::string_view line);

} // namespace zigzo
