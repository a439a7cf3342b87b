/*
 * Checks the score file's form in both directions: tables to exact bytes, bytes back to tables,
 * and damaged bytes to a failure code with its step. The first two tests pass what formatScores
 * writes to parseScores, so writer and reader have to agree on item order and number layout. The
 * third skips the writer and hands the reader edited copies of an example file.
 */
#include "scores/score_format.h"

#include "console/failure.h"
#include "testing/sample_files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zigzo {
namespace {

using testing::defaultTables;
using testing::emptyLinesFile;
using testing::exampleFile;
using testing::exampleTables;
using testing::exampleWith;
using testing::Expected;
using testing::failureOf;
using testing::fileOf;
using testing::ParseCase;

TEST(ScoreFormat, ExampleTablesWriteTheExampleBytes) {
    const std::string bytes = formatScores(exampleTables());
    EXPECT_EQ(bytes.size(), 295u);
    EXPECT_EQ(bytes, exampleFile());
    // Equality holds only because no example score is below 20; the reader would swap such an
    // entry for the default.
    EXPECT_EQ(parseScores(bytes), exampleTables());
}

TEST(ScoreFormat, NamesTheFileCannotHoldAreWrittenWithSpaces) {
    ScoreTables tables = defaultTables();
    // Each pair is the name given and the name expected in the file. A quote is replaced only
    // while nothing but spaces and quotes come before it: in the last name three quotes and two
    // spaces become five spaces before U.
    const std::vector<std::pair<Text, Text>> names = {
        {"A,B", "A B"},    {"C\rD", "C D"},   {"E\nF", "E F"},  {"G\x1aH", "G H"},
        {"\"Q\"", " Q\""}, {"  \"R", "   R"}, {"S\"T", "S\"T"}, {" \" \"\"U", "     U"},
    };
    // Index 7 lands in tables[1][1]. A score of 100 keeps the reader from replacing the entry,
    // which would lose the name under test.
    for (size_t i = 0; i < names.size(); ++i)
        tables.tables[i / 6][i % 6] = {names[i].first, 100};

    const std::string bytes = formatScores(tables);
    size_t lineEnds = 0;
    // Stepping by two passes the pair just counted. One year line and 12 entries of two lines make
    // 25.
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
        ++lineEnds;
    EXPECT_EQ(lineEnds, 25u);
    EXPECT_EQ(bytes.find('\x1a'), std::string::npos);

    const ScoreTables read = parseScores(bytes);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("name " + std::to_string(i));
        EXPECT_EQ(fileSafeName(names[i].first), names[i].second);
        // Leading spaces do not survive the reader; everything else reads back as written.
        const Text& safe = names[i].second;
        EXPECT_EQ(read.tables[i / 6][i % 6].name, safe.substr(safe.find_first_not_of(' ')));
        EXPECT_EQ(read.tables[i / 6][i % 6].score, 100);
    }
    // This entry was not renamed; reading it back intact shows that no altered name shifted the
    // items after it.
    EXPECT_EQ(read.tables[1][5], defaultEntry(2));
}

// Several cases turn on where an item stops. 250 zeros and 200399 are 256 bytes, so the year stops
// after 255 and reads 20039; the leftover 9 becomes rank 1's name and the real name line its
// score, which reads as 0 and gives the default entry. A byte 26 inside a name ends that name
// normally, and the next step, the score, fails.
TEST(ScoreFormat, ReaderRulesAndDamagedFiles) {
    const ScoreEntry levels = defaultEntry(1);
    const ScoreEntry classic = defaultEntry(2);
    const std::string example = exampleFile();
    const std::vector<ParseCase> cases = {
        {"25 empty lines",
         emptyLinesFile(),
         0,
         0,
         0,
         {{0, 0, levels}, {0, 5, levels}, {1, 0, classic}, {1, 5, classic}}},
        {"the example", example, 0, 0, 2003, {{0, 0, {"ANN (2003)", 145}}, {0, 1, levels}, {1, 5, classic}}},
        {"empty file", "", code::FileEnded, location::OpenScoreFile, 0, {}},
        {"only spaces", "    ", code::FileEnded, location::OpenScoreFile, 0, {}},
        {"a missing name", fileOf({" 2003 "}), code::FileEnded, location::ReadName, 0, {}},
        {"24 items", example.substr(0, example.size() - 6), code::FileEnded, location::ReadScore, 0, {}},
        {"no line end after the last item",
         example.substr(0, example.size() - 2),
         0,
         0,
         2003,
         {{1, 5, classic}}},
        // "X" is read as rank 1's score and "(2003)" as rank 2's name.
        {"a comma in a name reads out of step",
         exampleWith(2, "ANN, X (2003)"),
         0,
         0,
         2003,
         {{0, 0, levels}, {0, 1, {"(2003)", 145}}, {0, 2, levels}}},
        {"leading spaces of a name",
         exampleWith(2, "   ANN (2003)"),
         0,
         0,
         2003,
         {{0, 0, {"ANN (2003)", 145}}}},
        {"a quoted name keeps its comma", exampleWith(2, "  \"A,B\"  "), 0, 0, 2003, {{0, 0, {"A,B", 145}}}},
        {"text after a closing quote starts the next item",
         exampleWith(2, "\"AB\"CD"),
         0,
         0,
         2003,
         {{0, 0, levels}}},
        {"tabs and line feeds are dropped", exampleWith(2, "A\tN\nN"), 0, 0, 2003, {{0, 0, {"ANN", 145}}}},
        {"a score written as text", exampleWith(3, "lots"), 0, 0, 2003, {{0, 0, levels}}},
        {"a score of 19", exampleWith(3, " 19 "), 0, 0, 2003, {{0, 0, levels}}},
        {"a score of 20", exampleWith(3, " 20 "), 0, 0, 2003, {{0, 0, {"ANN (2003)", 20}}}},
        {"a negative score", exampleWith(3, " -145 "), 0, 0, 2003, {{0, 0, levels}}},
        {"a score with a fraction and exponent",
         exampleWith(3, "1.45E2xyz"),
         0,
         0,
         2003,
         {{0, 0, {"ANN (2003)", 145}}}},
        {"a score in another base", exampleWith(3, "&H91"), 0, 0, 2003, {{0, 0, levels}}},
        {"a tab inside a number", exampleWith(3, " 1\t45 "), 0, 0, 2003, {{0, 0, {"ANN (2003)", 145}}}},
        {"a number is cut at 255 bytes",
         exampleWith(1, std::string(250, '0') + "200399"),
         0,
         0,
         20039,
         {{0, 0, levels}}},
        {"byte 26 at the start of a name",
         exampleWith(10, "\x1a"
                         "Tippo"),
         code::FileEnded,
         location::ReadName,
         0,
         {}},
        {"byte 26 inside a name", exampleWith(2, "AN\x1aN"), code::FileEnded, location::ReadScore, 0, {}},
        {"byte 26 inside a score",
         exampleWith(3, " 1\x1a"
                        "45"),
         code::FileEnded,
         location::ReadName,
         0,
         {}},
        {"trailing garbage is ignored",
         example + "garbage,\"x\r\n\x1a junk",
         0,
         0,
         2003,
         {{0, 0, {"ANN (2003)", 145}}, {1, 5, classic}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ParseCase& c = cases[i];
        SCOPED_TRACE(c.what);
        if (c.failure != 0) {
            EXPECT_EQ(failureOf([&] { parseScores(c.bytes); }), std::make_pair(c.failure, c.location));
            continue;
        }
        ScoreTables tables;
        // The fatal form leaves the whole test on an exception; going on would compare empty
        // tables and bury the cause.
        ASSERT_NO_THROW(tables = parseScores(c.bytes));
        EXPECT_EQ(tables.SaveYear, c.saveYear);
        for (const Expected& e : c.entries) {
            const ScoreEntry& got = tables.tables[e.table][e.rank];
            EXPECT_EQ(got, e.entry) << "table " << e.table + 1 << " rank " << e.rank + 1;
        }
        // Covers all 12 entries, including those the case does not list.
        for (const auto& table : tables.tables)
            for (const auto& entry : table)
                EXPECT_GE(entry.score, DefaultScore);
    }
}

} // namespace
} // namespace zigzo
