// Any bytes as the high-score file: the reader either fails with 62 at one of its read steps or gives
// tables with every score at least the default; those tables write a file of 25 CR LF lines that
// reads back in step, name for name; and nothing after the 25th item changes what is read.
// The start of the bytes (cut where the first byte says), read as the start of a longer file as the
// loader reads a file past its size limit, either gives up (7) or reads as the whole bytes do.

#include "console/failure.h"
#include "scores/score_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool endsWith(std::string_view bytes, std::string_view end) {
    return bytes.size() >= end.size() && bytes.substr(bytes.size() - end.size()) == end;
}

using namespace zigzo;

bool isReadStep(int location) {
    return location == location::OpenScoreFile || location == location::ReadName ||
           location == location::ReadScore;
}

// What the bytes read as: the tables, or the failure's code and location.
struct Reading {
    ScoreTables tables;
    int failure = 0;
    int location = 0;
};

Reading read(std::string_view bytes, bool complete) {
    Reading reading;
    try {
        reading.tables = parseScores(bytes, complete);
    } catch (const Failure& failure) {
        reading.failure = failure.failureCode();
        reading.location = failure.locationCode();
        check(isReadStep(reading.location));
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Reading whole = read(input, true);

    if (size > 0) {
        const Reading start = read(input.substr(0, size * data[0] / 255), false);
        if (start.failure == 0) {
            check(whole.failure == 0 && whole.tables == start.tables);
        } else if (start.failure == code::FileEnded) {
            check(whole.failure == code::FileEnded && whole.location == start.location);
        } else {
            check(start.failure == code::OutOfMemory);
        }
    }

    if (whole.failure != 0) {
        check(whole.failure == code::FileEnded);
        return 0;
    }
    const ScoreTables& tables = whole.tables;

    // The 25th item is a score, and a score ends at a CR: whatever follows a file that read whole
    // and ends in CR LF lies beyond it and is ignored.
    if (endsWith(input, "\r\n")) {
        const std::string longer = std::string(input) + "\x1a\"more, 1\r\n" + std::string(input);
        check(parseScores(longer) == tables);
    }

    const std::string bytes = formatScores(tables);
    check(endsWith(bytes, "\r\n") && std::count(bytes.begin(), bytes.end(), '\n') == 25);
    check(bytes.find('\x1a') == std::string::npos);
    const ScoreTables again = parseScores(bytes); // a failure here escapes and is reported
    for (size_t t = 0; t < tables.tables.size(); ++t) {
        for (size_t r = 0; r < tables.tables[t].size(); ++r) {
            check(tables.tables[t][r].score >= DefaultScore);
            check(again.tables[t][r].score >= DefaultScore);
            // Names come back as written, short of leading spaces and dropped tabs.
            const Text written = fileSafeName(tables.tables[t][r].name);
            Text expected;
            for (char c : written.substr(std::min(written.size(), written.find_first_not_of(' '))))
                if (c != '\t') expected += c;
            check(again.tables[t][r].name == expected);
        }
    }
    // Numbers are written to seven digits: from the second round trip on they stay as they are.
    const ScoreTables third = parseScores(formatScores(again));
    check(third.SaveYear == again.SaveYear);
    for (size_t t = 0; t < again.tables.size(); ++t)
        for (size_t r = 0; r < again.tables[t].size(); ++r)
            check(third.tables[t][r].score == again.tables[t][r].score);
    return 0;
}
