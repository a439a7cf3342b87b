// Any bytes as the high-score file: the reader either fails with 62 at one of its read steps or gives
// tables with every score at least the default; those tables write a file of 25 CR LF lines that
// reads back in step, name for name; and nothing after the 25th item changes what is read.

#include "console/failure.h"
#include "scores/score_file.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace zigzo;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ScoreTables tables;
    try {
        tables = parseScores(input);
    } catch (const Failure& failure) {
        check(failure.failureCode() == code::FileEnded);
        check(failure.locationCode() == location::OpenScoreFile || failure.locationCode() == location::ReadName ||
              failure.locationCode() == location::ReadScore);
        return 0;
    }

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
    for (size_t t = 0; t < TableCount; ++t) {
        for (size_t r = 0; r < TableSize; ++r) {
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
    // Numbers are written to seven digits, so a second round trip writes the same bytes again.
    const std::string settled = formatScores(again);
    check(formatScores(parseScores(settled)) == settled);
    return 0;
}
