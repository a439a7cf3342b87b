#pragma once
// Score files and tables the tests start from, and the reader's cases.

#include "console/failure.h"
#include "scores/score_format.h"

#include <string>
#include <utility>
#include <vector>

namespace zigzo::testing {

// 25 empty lines: every entry loads as its table's default.
inline std::string emptyLinesFile() {
    std::string bytes;
    for (int line = 0; line < 25; ++line)
        bytes += "\r\n";
    return bytes;
}

// The default tables after a Levels result of 145 for "ANN" in 2003: 295 bytes.
inline std::string exampleFile() {
    std::string bytes = "\x20\x32\x30\x30\x33\x20\x0D\x0A"                 // 2003
                        "\x41\x4E\x4E\x20\x28\x32\x30\x30\x33\x29\x0D\x0A" // ANN (2003)
                        "\x20\x31\x34\x35\x20\x0D\x0A";                    // 145
    for (int rank = 2; rank <= 6; ++rank)
        bytes += "Tippo Zigzo (2003)\r\n\x20\x32\x30\x20\x0D\x0A";
    for (int rank = 1; rank <= 6; ++rank)
        bytes += "Mr. Grey (2003)\r\n\x20\x32\x30\x20\x0D\x0A";
    return bytes;
}

// The lines of a file, each ended by CR LF.
inline std::string fileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

inline std::vector<std::string> exampleLines() {
    std::vector<std::string> lines = {" 2003 ", "ANN (2003)", " 145 "};
    for (int rank = 2; rank <= 6; ++rank)
        lines.insert(lines.end(), {"Tippo Zigzo (2003)", " 20 "});
    for (int rank = 1; rank <= 6; ++rank)
        lines.insert(lines.end(), {"Mr. Grey (2003)", " 20 "});
    return lines;
}

// The example's lines with line `number` (from 1) replaced.
inline std::string exampleWith(int number, const std::string& line) {
    auto lines = exampleLines();
    lines[static_cast<size_t>(number - 1)] = line;
    return fileOf(lines);
}

inline ScoreTables defaultTables() {
    ScoreTables tables;
    for (int t = 0; t < TableCount; ++t)
        tables.tables[static_cast<size_t>(t)].fill(defaultEntry(t + 1));
    return tables;
}

// What exampleFile() holds.
inline ScoreTables exampleTables() {
    ScoreTables tables = defaultTables();
    tables.SaveYear = 2003;
    tables.tables[0][0] = {"ANN (2003)", 145};
    return tables;
}

inline ScoreTables otherTables() {
    ScoreTables tables = defaultTables();
    tables.SaveYear = 2004;
    tables.tables[1][0] = {"BOB (2004)", 300};
    return tables;
}

// What a failure carried, or {0, 0} when nothing failed.
template <typename Step> std::pair<int, int> failureOf(Step step) {
    try {
        step();
    } catch (const Failure& failure) {
        return {failure.failureCode(), failure.locationCode()};
    }
    return {0, 0};
}

struct Expected {
    size_t table; // 0 or 1
    size_t rank;  // 0 to 5
    ScoreEntry entry;
};

// Bytes for the reader and what they read as.
struct ParseCase {
    const char* what;
    std::string bytes;
    int failure; // 0: the file loads
    int location;
    float saveYear;
    std::vector<Expected> entries;
};

} // namespace zigzo::testing
