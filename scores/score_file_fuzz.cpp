// Any bytes: the reader either fails with 62 or gives tables whose file the reader takes back, in
// step, with every score at least the default.

#include "console/failure.h"
#include "scores/score_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace zigzo;
    ScoreTables tables;
    try {
        tables = parseScores(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Failure& failure) {
        check(failure.failureCode() == code::FileEnded);
        return 0;
    }
    const std::string bytes = formatScores(tables);
    size_t lineEnds = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lineEnds;
    check(lineEnds == 25 && bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
    check(bytes.find('\x1a') == std::string::npos);
    const ScoreTables again = parseScores(bytes);  // a failure here escapes and is reported
    for (size_t t = 0; t < 2; ++t) {
        for (size_t r = 0; r < 6; ++r) {
            check(tables.tables[t][r].score >= DefaultScore);
            check(again.tables[t][r].score >= DefaultScore);
            // Names come back as written, short of leading spaces and dropped tabs.
            Text written = fileSafeName(tables.tables[t][r].name);
            Text expected;
            for (char c : written.substr(std::min(written.size(), written.find_first_not_of(' '))))
                if (c != '\t') expected += c;
            check(again.tables[t][r].name == expected);
        }
    }
    return 0;
}
