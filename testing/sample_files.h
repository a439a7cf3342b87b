#pragma once
// Score files the tests start from.

#include <string>

namespace zigzo::testing {

// 25 empty lines: every entry loads as its table's default.
inline std::string emptyLinesFile() {
    std::string bytes;
    for (int line = 0; line < 25; ++line) bytes += "\r\n";
    return bytes;
}

// The default tables after a Levels result of 145 for "ANN" in 2003: 295 bytes.
inline std::string exampleFile() {
    std::string bytes = "\x20\x32\x30\x30\x33\x20\x0D\x0A"                  // 2003
                        "\x41\x4E\x4E\x20\x28\x32\x30\x30\x33\x29\x0D\x0A"  // ANN (2003)
                        "\x20\x31\x34\x35\x20\x0D\x0A";                     // 145
    for (int rank = 2; rank <= 6; ++rank) bytes += "Tippo Zigzo (2003)\r\n\x20\x32\x30\x20\x0D\x0A";
    for (int rank = 1; rank <= 6; ++rank) bytes += "Mr. Grey (2003)\r\n\x20\x32\x30\x20\x0D\x0A";
    return bytes;
}

} // namespace zigzo::testing
