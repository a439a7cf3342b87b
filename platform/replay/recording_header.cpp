/*
 * Turns a recording's header into its one line of text and back. The line is split at single
 * spaces, and whatever does not fit is refused with a ReplayError that says what is wrong. After
 * the magic word the format is settled first, as it decides how many fields must follow. From
 * format 3 on the line holds no mode or score, so a parsed header keeps "none" and -1 until the
 * chunks are read.
 */
#include "platform/replay/recording_header.h"

#include "platform/replay/replay_error.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace zigzo {

namespace {

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits and length are checked first, so the conversion cannot overflow and its result needs no
// look: the longest number asked for has 9 digits, at most 999999999.
std::int64_t numberOf(std::string_view s, size_t maxDigits, const char* field) {
    if (!allDigits(s) || s.size() > maxDigits)
        throw ReplayError(std::string("the header is damaged (its ") + field + ")");
    std::int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool isWord(std::string_view s) {
    if (s.empty() || s.size() > 32) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
               c == '-' || c == '_' || c == '+' || c == '~';
    });
}

// Empty fields are kept and counted, so a doubled or trailing space is noticed by the checks on
// the fields. An empty line gives one empty field, which is why f[0] may be read without asking.
// For "a b" the second find gives npos, min makes it 3, and start becomes 4, past the size, which
// ends the loop.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= line.size()) {
        const size_t end = std::min(line.find(' ', start), line.size());
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

CalendarDate dateOf(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        throw ReplayError("the header is damaged (its date)");
    const CalendarDate d{static_cast<int>(numberOf(date.substr(0, 4), 4, "date")),
                         static_cast<int>(numberOf(date.substr(5, 2), 2, "date")),
                         static_cast<int>(numberOf(date.substr(8, 2), 2, "date"))};
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        throw ReplayError("the header is damaged (its date)");
    return d;
}

} // namespace

std::string headerLine(const ReplayHeader& h) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", h.date.year % 10000, h.date.month % 100,
                  h.date.day % 100);
    std::string line = std::string(RecordingMagic) + " " + std::to_string(h.format) + " " + h.gameVersion;
    if (h.format >= 3) return line + " " + date;
    return line + " " + h.mode + " " + date + " " +
           (h.score < 0 ? std::string("-") : std::to_string(h.score));
}

ReplayHeader parseHeaderLine(std::string_view line) {
    if (line.size() > MaxHeaderLength) {
        // Text that never was a recording is told so, rather than that its header is damaged.
        if (line.substr(0, RecordingMagic.size() + 1) != std::string(RecordingMagic) + " ")
            throw ReplayError("not a Zigzo recording (it does not begin with \"zigzo-replay\")");
        throw ReplayError("the header is damaged (it is longer than " + std::to_string(MaxHeaderLength) +
                          " characters)");
    }
    const std::vector<std::string_view> f = fields(line);
    if (f[0] != RecordingMagic)
        throw ReplayError("not a Zigzo recording (it does not begin with \"zigzo-replay\")");
    if (f.size() < 2 || !allDigits(f[1]) || f[1].size() > 6)
        throw ReplayError("the header is damaged (its format)");
    // Compared as text, so "05" is refused although it is all digits and would convert to 5.
    if (f[1] != "1" && f[1] != "2" && f[1] != "3" && f[1] != "4" &&
        f[1] != std::to_string(ReplayFormatVersion))
        throw ReplayError("a recording of format " + std::string(f[1]) + "; this game reads formats 1 to " +
                          std::to_string(ReplayFormatVersion));
    ReplayHeader h;
    h.format = static_cast<int>(numberOf(f[1], 6, "format"));
    const size_t wanted = h.format >= 3 ? 4 : 6;
    if (f.size() != wanted)
        throw ReplayError("the header is damaged (it should have " + std::to_string(wanted) + " fields)");
    if (!isWord(f[2])) throw ReplayError("the header is damaged (its game version)");
    h.gameVersion = std::string(f[2]);
    if (h.format >= 3) {
        h.date = dateOf(f[3]);
        return h;
    }
    if (f[3] != "classic" && f[3] != "levels" && f[3] != "none")
        throw ReplayError("the header is damaged (its mode)");
    h.mode = std::string(f[3]);
    h.date = dateOf(f[4]);
    h.score = f[5] == "-" ? -1 : numberOf(f[5], 9, "score");
    // Only "-" gives a negative score, so "none" with 245 and "levels" with "-" both fail here.
    if ((h.mode == "none") != (h.score < 0))
        throw ReplayError("the header is damaged (its mode and score disagree)");
    return h;
}

} // namespace zigzo
