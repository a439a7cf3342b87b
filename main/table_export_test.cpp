// The export of the tables and the kept recordings: its bytes, what its reader refuses, and the
// merge of its entries into another device's tables.

#include "main/table_export.h"

#include "main/kept_recordings.h"
#include "platform/replay/recording_bytes.h"
#include "scores/high_scores.h"
#include "testing/sample_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zigzo {
namespace {

using testing::defaultTables;
using testing::exampleTables;

// Tables of the given scores, named after them ("E45 (2027)"), Levels first.
ScoreTables tablesOf(const std::vector<float>& levels, const std::vector<float>& classic, float year = 2027) {
    ScoreTables tables = defaultTables();
    tables.SaveYear = year;
    for (int t = 0; t < TableCount; ++t) {
        const std::vector<float>& scores = t == 0 ? levels : classic;
        for (size_t rank = 0; rank < scores.size(); ++rank)
            tables.tables[t][rank] = {
                std::to_string(static_cast<int>(scores[rank])).insert(0, 1, 'E') + " (2027)", scores[rank]};
    }
    return tables;
}

std::vector<float> scoresOf(const ScoreTables& tables, int t) {
    std::vector<float> scores;
    for (const ScoreEntry& entry : tables.tables[t])
        scores.push_back(entry.score);
    return scores;
}

const NamedFile Kept175{"classic-175-2026-12-24-153012-2.zigzo", "zigzo-replay 5 4.03 2026-12-24\nAAAA.\n"};
const NamedFile Kept45{"levels-45-2027-01-02-090000-1.zigzo", std::string("any\0bytes\xff\n", 12)};

// The file as it is written: the header, the score file's length and bytes in lines of 76, each
// recording by name in the order of the names, and the check of all that.
TEST(TablesExport, IsWrittenAsItsFormatSays) {
    const std::string scores(100, 'x');
    const std::string text = writeTablesExport({scores, {Kept175, Kept45}});
    const std::string scoreLines = base64url(scores);
    ASSERT_EQ(scoreLines.size(), 134u);
    const std::string body = "zigzo-tables 1\nscores 100\n" + scoreLines.substr(0, 76) + "\n" +
                             scoreLines.substr(76) + "\nrecording " + Kept175.name + " 37\n" +
                             base64url(Kept175.bytes) + "\nrecording " + Kept45.name + " 12\n" +
                             base64url(Kept45.bytes) + "\n";
    char check[16];
    std::snprintf(check, sizeof check, "%08x", crc32(body, ""));
    EXPECT_EQ(text, body + "end " + check + "\n");
}

TEST(TablesExport, ReadsBackAsWritten) {
    const std::string scores = formatScores(exampleTables());
    for (const std::vector<NamedFile>& recordings :
         {std::vector<NamedFile>{}, std::vector<NamedFile>{Kept175},
          std::vector<NamedFile>{Kept175, Kept45}}) {
        const std::string text = writeTablesExport({scores, recordings});
        const TablesExport read = readTablesExport(text);
        EXPECT_EQ(read.scores, scores);
        EXPECT_EQ(read.recordings, recordings);
        // As an editor or a mail may leave it: CR LF line ends, a byte order mark.
        std::string crlf = "\xEF\xBB\xBF";
        for (const char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(readTablesExport(crlf).recordings, recordings);
    }
}

// Every file that is not an export as written is refused whole, with its reason.
TEST(TablesExport, RefusesWhatIsNotOneAsWritten) {
    const std::string scores = formatScores(exampleTables());
    const std::string good = writeTablesExport({scores, {Kept175}});
    const auto resealed = [](std::string text) { // a new check for changed lines
        text.resize(text.rfind("end "));
        char check[16];
        std::snprintf(check, sizeof check, "%08x", crc32(text, ""));
        return text + "end " + check + "\n";
    };
    const auto withRecording = [&](const std::string& name) {
        std::string text = good;
        const size_t at = text.find(Kept175.name);
        return resealed(text.replace(at, Kept175.name.size(), name));
    };
    std::vector<NamedFile> thirteen;
    for (int i = 1; i <= 13; ++i)
        thirteen.push_back({"classic-100-2027-01-01-000000-" + std::to_string(i) + ".zigzo", "r"});
    const std::string sized = "scores " + std::to_string(scores.size());
    const std::string shorter = "scores " + std::to_string(scores.size() - 1);
    std::string flipped = good;
    flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"nothing", "", "ends before"},
        {"a recording", "zigzo-replay 5 4.03 2027-01-04\nAAAA.\n", "not an export"},
        {"a later version", "zigzo-tables 2\n", "later version (2)"},
        {"a byte changed", flipped, "check fails"},
        {"the last line cut", good.substr(0, good.size() - 1), "cut off"},
        {"the end line gone", good.substr(0, good.rfind("end ")), "ends before"},
        {"something after it", good + "more\n", "follows its last line"},
        {"a path for a name", withRecording("../classic-175-2026-12-24-153012-2.zigzo"),
         "not the name of a kept"},
        {"a folder in the name", withRecording("a/classic-175-2026-12-24-153012-2.zigzo"),
         "not the name of a kept"},
        {"the last session's", withRecording("last.zigzo"), "not the name of a kept"},
        {"another file's name", withRecording(".bashrc"), "not the name of a kept"},
        {"a name twice", writeTablesExport({scores, {Kept175, Kept175}}), "twice"},
        {"more than the tables keep", writeTablesExport({scores, thirteen}), "more recordings"},
        {"a length too short", resealed(std::string(good).replace(good.find(sized), sized.size(), shorter)),
         "not as long"},
        {"no score file", resealed("zigzo-tables 1\nrecording " + Kept175.name + " 1\nAA\nend 0\n"),
         "start with the score"},
        {"other score bytes", writeTablesExport({"20\r\n", {}}), "does not read as the tables"},
        {"no score file at all", resealed("zigzo-tables 1\nend 0\n"), "holds no score file"},
        {"too big", std::string(maxExportBytes() + 1, 'z'), "too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            readTablesExport(c.text);
            ADD_FAILURE() << "taken";
        } catch (const ExportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// An export holds the recordings the tables keep, whatever else was in the folder, and the same
// store gives the same bytes whatever order its files were found in.
TEST(TablesExport, HoldsTheRecordingsTheTablesKeep) {
    const std::string scores = formatScores(tablesOf({45}, {175}));
    const NamedFile older175{"classic-175-2026-11-01-100000-1.zigzo", "older"};
    const NamedFile gone{"classic-99-2026-12-24-153012-1.zigzo", "its entry left"};
    const NamedFile other{"notes.txt", "not a recording"};
    const std::string made = makeTablesExport(scores, {gone, Kept45, other, older175, Kept175});
    EXPECT_EQ(made, writeTablesExport({scores, {Kept175, Kept45}}));
    EXPECT_EQ(makeTablesExport(scores, {Kept175, older175, Kept45}), made);
    EXPECT_THROW(makeTablesExport("", {}), ExportError);
}

// The merge is the saves': each entry new to the tables goes in below equal scores, an entry the
// tables hold already is not taken twice, and the tables stay six entries, best first.
TEST(TablesExport, MergesAsTwoSavesWould) {
    const struct {
        const char* what;
        ScoreTables into, from;
        std::vector<float> levels, classic;
        int added;
    } cases[] = {
        {"the shipped tables into the shipped", defaultTables(), defaultTables(),
         scoresOf(defaultTables(), 0), scoresOf(defaultTables(), 1), 0},
        {"into the shipped tables",
         defaultTables(),
         tablesOf({90, 30}, {175}),
         {90, 30, 20, 20, 20, 20},
         {175, 20, 20, 20, 20, 20},
         3},
        {"its own tables again",
         tablesOf({90, 30}, {175}),
         tablesOf({90, 30}, {175}),
         {90, 30, 20, 20, 20, 20},
         {175, 20, 20, 20, 20, 20},
         0},
        {"both full",
         tablesOf({100, 80, 60, 40, 30, 25}, {}),
         tablesOf({95, 80, 61, 22, 21, 21}, {}),
         {100, 95, 80, 61, 60, 40},
         scoresOf(defaultTables(), 1),
         2},
        {"nothing good enough",
         tablesOf({100, 80, 60, 40, 30, 25}, {}),
         tablesOf({25, 24}, {}),
         {100, 80, 60, 40, 30, 25},
         scoresOf(defaultTables(), 1),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreTables merged = c.into;
        EXPECT_EQ(mergeTables(merged, c.from), c.added);
        EXPECT_EQ(scoresOf(merged, 0), c.levels);
        EXPECT_EQ(scoresOf(merged, 1), c.classic);
        // Taken again, nothing more comes in.
        ScoreTables again = merged;
        EXPECT_EQ(mergeTables(again, c.from), 0);
        EXPECT_EQ(again, merged);
    }
}

// An equal score of another name goes below the one there, as the game's own entry would; the
// year is the later save's.
TEST(TablesExport, AnEqualScoreOfAnotherNameGoesBelow) {
    ScoreTables into = tablesOf({80, 60}, {}, 2026);
    ScoreTables from = defaultTables();
    from.SaveYear = 2027;
    from.tables[0][0] = {"ZED (2027)", 80};
    EXPECT_EQ(mergeTables(into, from), 1);
    EXPECT_EQ(into.tables[0][0].name, "E80 (2027)");
    EXPECT_EQ(into.tables[0][1].name, "ZED (2027)");
    EXPECT_EQ(into.SaveYear, 2027);
    ScoreTables earlier = tablesOf({}, {}, 2025);
    mergeTables(into, earlier);
    EXPECT_EQ(into.SaveYear, 2027);
}

} // namespace
} // namespace zigzo
