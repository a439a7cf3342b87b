/*
 * Checks the end of a game from the bare score arithmetic up to the drawn screen. The first tests
 * call finalScore, insertScore and scoreField directly, on tables built in memory. The EndOfGame
 * fixture then runs offerHighScore and showScores on a headless console, with a score file in a
 * scratch folder. A case that expects an entry must have the file written and the keys queued
 * before the call, since the offer loads the tables first and then reads the name. Results are
 * checked in the returned tables, in the file's bytes and on the screen's cells.
 */
#include "scores/high_scores.h"

#include "console/failure.h"
#include "platform/headless.h"
#include "scores/score_file.h"
#include "testing/sample_files.h"
#include "testing/scratch_dir.h"
#include "testing/screen_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zigzo {
namespace {

using testing::emptyLinesFile;
using testing::exampleFile;
using testing::lines;
using testing::matchesScreen;
using testing::readBytes;
using testing::rowText;
using testing::ScratchDir;
using testing::writeBytes;

// Takes the scores in rank order and names the rows L1 to L6 and C1 to C6, so a row that moved or
// landed in the wrong table shows up in a comparison. The order is not checked: one case passes a
// table that is out of order on purpose.
ScoreTables tablesOf(std::array<float, 6> levels, std::array<float, 6> classic = {20, 20, 20, 20, 20, 20}) {
    ScoreTables tables;
    for (size_t r = 0; r < 6; ++r) {
        tables.tables[0][r] = {"L" + std::to_string(r + 1), levels[r]};
        tables.tables[1][r] = {"C" + std::to_string(r + 1), classic[r]};
    }
    return tables;
}

// LevelTrail is fixed at 60, so the final score is 60 x (level - 1) + score; level 3 with 25 gives
// 145.
GameState levelsGame(float level, float score) {
    GameState state;
    state.Mode = 0;
    state.LevelTrail = 60;
    state.Level = level;
    state.Score = score;
    return state;
}

// Level stays 1, so a LevelTrail term would be 10000 x 0 and the result is the score alone.
GameState classicGame(float score) {
    GameState state;
    state.Mode = 1;
    state.LevelTrail = 10000;
    state.Level = 1;
    state.Score = score;
    return state;
}

// The table number counts from 1 and must be 1 or 2: the index is table - 1 and is not checked
// here.
std::vector<float> scoresOf(const ScoreTables& tables, int table) {
    std::vector<float> scores;
    for (const auto& entry : tables.tables[static_cast<size_t>(table - 1)])
        scores.push_back(entry.score);
    return scores;
}

TEST(HighScores, FinalScore) {
    // 60 x (3 - 1) + 25 = 145; on level 1, below, the product is zero and only the 7 remains.
    EXPECT_EQ(finalScore(levelsGame(3, 25)), 145);
    EXPECT_EQ(finalScore(levelsGame(1, 7)), 7);
    EXPECT_EQ(finalScore(classicGame(300)), 300);
    EXPECT_EQ(tableOfMode(0), 1);
    EXPECT_EQ(tableOfMode(1), 2);
    GameState odd;
    odd.Mode = 2;
    // Mode 2 has no table, so even the bare score is refused with a Failure.
    EXPECT_THROW(finalScore(odd), Failure);
}

TEST(HighScores, InsertScore) {
    struct Case {
        const char* what;
        std::array<float, 6> before;
        float score;
        std::vector<float> after;
        int newRank; // 0: not in the table
    };
    // In the out-of-order case 50 exchanges with 30 at rank 1, the carried 30 passes the higher
    // 100, takes rank 3 from a 20, and that 20 moves down until the last one drops out. With 60
    // against three 60s the new entry passes all three and takes rank 5 from the 30, which moves
    // to rank 6 and pushes out the 20.
    const std::vector<Case> cases = {
        {"below an equal score", {100, 80, 60, 40, 30, 20}, 80, {100, 80, 80, 60, 40, 30}, 3},
        {"below all equal scores", {100, 60, 60, 60, 30, 20}, 60, {100, 60, 60, 60, 60, 30}, 5},
        {"at the top", {100, 80, 60, 40, 30, 20}, 101, {101, 100, 80, 60, 40, 30}, 1},
        {"equal to rank 6 stays out", {100, 80, 60, 40, 30, 20}, 20, {100, 80, 60, 40, 30, 20}, 0},
        {"one more than rank 6", {100, 80, 60, 40, 30, 20}, 21, {100, 80, 60, 40, 30, 21}, 6},
        {"an out-of-order table, rank by rank", {30, 100, 20, 20, 20, 20}, 50, {50, 100, 30, 20, 20, 20}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs on both tables, with the other one filled with 20s, to prove that the
        // table number selects the right one.
        for (int table = 1; table <= 2; ++table) {
            ScoreTables tables =
                table == 1 ? tablesOf(c.before) : tablesOf({20, 20, 20, 20, 20, 20}, c.before);
            const ScoreTables untouched = tables;
            insertScore(tables, table, c.score, "NEW");
            EXPECT_EQ(scoresOf(tables, table), c.after);
            // 2 - table is the index of the other table: 1 for table 1, 0 for table 2. It must
            // come through unchanged.
            EXPECT_EQ(tables.tables[static_cast<size_t>(2 - table)],
                      untouched.tables[static_cast<size_t>(2 - table)]);
            // NEW must stand at newRank and at no other rank; with newRank 0 no rank matches, so
            // the name may not appear at all.
            for (int rank = 1; rank <= 6; ++rank)
                EXPECT_EQ(tables.tables[static_cast<size_t>(table - 1)][static_cast<size_t>(rank - 1)].name ==
                              "NEW",
                          rank == c.newRank)
                    << "rank " << rank;
        }
    }
    ScoreTables tables;
    // 3 and 0 are the numbers just outside the valid range on either side.
    EXPECT_THROW(insertScore(tables, 3, 50, "X"), Failure);
    EXPECT_THROW(insertScore(tables, 0, 50, "X"), Failure);
}

// Scores alone cannot tell which of several equal entries left, so this test follows the names.
TEST(HighScores, AmongEqualScoresTheOldRankSixIsTheOneThatLeaves) {
    struct Case {
        const char* what;
        std::array<float, 6> before;
        float score;
        std::vector<std::string> after;
    };
    // In the second case 40 takes rank 2 from OLD2. OLD2 is then carried on and exchanges with the
    // equal OLD3, and so on down, so the old entries keep their order and OLD6 leaves.
    const Case cases[] = {
        {"all equal", {20, 20, 20, 20, 20, 20}, 25, {"NEW", "OLD1", "OLD2", "OLD3", "OLD4", "OLD5"}},
        {"ties below the new entry",
         {50, 30, 30, 20, 20, 20},
         40,
         {"OLD1", "NEW", "OLD2", "OLD3", "OLD4", "OLD5"}},
        {"ties above it", {50, 30, 30, 20, 20, 20}, 30, {"OLD1", "OLD2", "OLD3", "NEW", "OLD4", "OLD5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreTables tables = tablesOf(c.before);
        for (int rank = 1; rank <= 6; ++rank)
            tables.tables[0][static_cast<size_t>(rank - 1)].name = "OLD" + std::to_string(rank);
        insertScore(tables, 1, c.score, "NEW");
        std::vector<std::string> names;
        for (const auto& entry : tables.tables[0])
            names.push_back(entry.name);
        EXPECT_EQ(names, c.after);
    }
}

TEST(HighScores, ScoreField) {
    // The width is judged after rounding: 999.5 becomes 1000, needs four characters and gets the
    // percent sign. A minus sign counts too, so -99 fits and -100 does not. -0.2 rounds to zero
    // and shows no sign.
    const std::vector<std::pair<float, Text>> cases = {
        {20, " 20"},
        {145, "145"},
        {999, "999"},
        {1000, "%1000"},
        {5, "  5"},
        {0, "  0"},
        {2.5f, "  3"},
        {2.49f, "  2"},
        {999.5f, "%1000"},
        {1234567, "%1234567"},
        {12345678, "%1.234568E+7"},
        {-3, " -3"},
        {-99, "-99"},
        {-100, "%-100"},
        {-0.2f, "  0"},
    };
    for (const auto& [score, field] : cases)
        EXPECT_EQ(scoreField(score), field) << "score " << score;
}

// The members are built in the order they are declared, and file, store and console each use one
// declared before them, so the order must stay.
class EndOfGame : public ::testing::Test {
  protected:
    EndOfGame() { console.setTextMode40(); }

    ScratchDir dir;
    std::filesystem::path file = dir / ScoreFile;
    ScoreFileStore store{file};
    // The year 2003 of this date is the one expected behind each typed name and in SaveYear.
    HeadlessPlatform platform{36000.0, {2003, 3, 5}};
    Console console{platform};
};

TEST_F(EndOfGame, ALevelsResultOf145WritesTheExampleFile) {
    writeBytes(file, emptyLinesFile());
    platform.type("ANN\r");
    const ScoreTables tables = offerHighScore(console, levelsGame(3, 25), store);

    EXPECT_EQ(readBytes(file), exampleFile());
    // The returned tables are what showScores will draw, so they must equal a fresh load of the
    // file.
    EXPECT_EQ(tables, loadScores(file));
    EXPECT_EQ(tables.SaveYear, 2003);
    EXPECT_EQ(tables.tables[0][0], (ScoreEntry{"ANN (2003)", 145}));

    const Grid& cells = console.screen().cells();
    EXPECT_EQ(rowText(cells, 9), "   Congratulations - a high score!");
    EXPECT_EQ(rowText(cells, 10), "   Please enter your name: ANN");
    EXPECT_EQ(cells[cellIndex(9, 4)].attribute.foreground, 15);
    // The prompt with its three leading spaces takes 27 columns, so column 30 holds the last
    // letter of ANN.
    EXPECT_EQ(cells[cellIndex(10, 30)].attribute.foreground, 15);
    EXPECT_EQ(console.screen().cursor().row, 11);
    EXPECT_EQ(console.screen().cursor().column, 1);
    EXPECT_FALSE(console.screen().cursor().visible);
}

TEST_F(EndOfGame, AResultEqualToRankSixIsNotOffered) {
    ScoreTables start = parseScores(exampleFile());
    for (size_t r = 0; r < 6; ++r)
        start.tables[1][r].score = std::array<float, 6>{100, 80, 60, 40, 30, 20}[r];
    saveScores(start, file);
    // A save normally renames a new file over the old one, which changes the inode. Comparing
    // inodes therefore reveals a rewrite even if the bytes came out the same.
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // No keys scripted: a prompt would end the script.
    const ScoreTables tables = offerHighScore(console, classicGame(20), store);
    EXPECT_EQ(tables, loadScores(file));
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readBytes(file), formatScores(start));
    EXPECT_EQ(rowText(console.screen().cells(), 9), "");

    // One point more than rank 6 is enough: 21 replaces the 20, and the Levels table stays as it
    // was.
    platform.type("EVE\r");
    const ScoreTables entered = offerHighScore(console, classicGame(21), store);
    EXPECT_EQ(entered.tables[1][5], (ScoreEntry{"EVE (2003)", 21}));
    EXPECT_EQ(scoresOf(entered, 2), (std::vector<float>{100, 80, 60, 40, 30, 21}));
    EXPECT_EQ(entered.tables[0], start.tables[0]);
    EXPECT_EQ(loadScores(file), entered);
}

TEST_F(EndOfGame, AStoreThatShowsOtherTablesDecidesThePlaceOnThoseItLoads) {
    // The shared table's store: a place is decided on the session's copy, and the screen after a
    // game that made none shows the table as it now stands.
    class ShowingStore : public MemoryScoreStore {
      public:
        using MemoryScoreStore::MemoryScoreStore;
        std::optional<StoredScores> shownWithoutEntry() override { return StoredScores{shown, true}; }
        std::string shown;
    };
    ScoreTables copy = parseScores(exampleFile());
    ScoreTables now = copy;
    // With 500 at each Classic rank, neither 20 nor 21 could earn a place here; only the loaded
    // copy lets 21 in.
    for (ScoreEntry& entry : now.tables[1])
        entry = {"BOB (2003)", 500};
    ShowingStore showing(formatScores(copy));
    showing.shown = formatScores(now);
    // 20 earns no place in the copy, so the tables returned are the shown ones and not the copy.
    EXPECT_EQ(offerHighScore(console, classicGame(20), showing), now);
    platform.type("EVE\r");
    const ScoreTables entered = offerHighScore(console, classicGame(21), showing);
    // Rank 1 for a score of 21 proves that the entry went into the copy and not among the 500s.
    EXPECT_EQ(entered.tables[1][0], (ScoreEntry{"EVE (2003)", 21}));
}

TEST_F(EndOfGame, TheNamePrompt) {
    struct Case {
        const char* what;
        std::string keys;
        Text stored;
        Text row11 = ""; // the end of a typed line that wrapped
    };
    // The 20 letters start at column 28 of a 40-column row, so 13 fit and the last seven wrap to
    // row 11, though only 16 are stored. Quoted spaces count as an answer: two of them plus the
    // space before the year give three. In the editing case the backspace removes X and byte 27
    // drops the whole line, leaving DE. The literals are split after the hex escapes because a
    // following C or D would be read as another hex digit.
    const std::vector<Case> cases = {
        {"an empty line and a line of spaces ask again", "\r   \rBOB\r", "BOB (2003)"},
        {"a comma ends the name", "SMITH, JOHN\r", "SMITH (2003)"},
        {"quotes keep the comma, which becomes a space", "\"SMITH, JOHN\"\r", "SMITH  JOHN (2003)"},
        {"quoted spaces are a name", "\"  \"\r", "   (2003)"},
        {"leading spaces dropped, trailing kept", "  ZED  \r", "ZED   (2003)"},
        {"20 characters keep 16", "ABCDEFGHIJKLMNOPQRST\r", "ABCDEFGHIJKLMNOP (2003)", "NOPQRST"},
        {"line feed and byte 26 become spaces",
         "\"A\nB\x1a"
         "C\"\r",
         "A B C (2003)"},
        {"editing",
         "ABX\bC\x1b"
         "DE\r",
         "DE (2003)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is reset for each case: an earlier 145 would otherwise keep rank 1, since an
        // equal score lands below it.
        writeBytes(file, emptyLinesFile());
        console.setTextMode40();
        platform.type(c.keys);
        const ScoreTables tables = offerHighScore(console, levelsGame(3, 25), store);
        // No key left over means the offer read the whole script, including the answers that made
        // it ask again.
        EXPECT_EQ(platform.keysLeft(), 0u);
        EXPECT_EQ(tables.tables[0][0], (ScoreEntry{c.stored, 145}));
        // Every prompt stands at row 10, column 4; the rows below stay empty.
        EXPECT_EQ(rowText(console.screen().cells(), 10).substr(0, 27), "   Please enter your name: ");
        EXPECT_EQ(rowText(console.screen().cells(), 11), c.row11);
        EXPECT_EQ(rowText(console.screen().cells(), 12), "");
        // The file still reads as 25 items in step (a leading space of a name is not kept).
        ScoreTables expected = tables;
        // The stored text ends in the year, so a character other than a space is always found; the
        // name of two quoted spaces reads back as just (2003).
        expected.tables[0][0].name = c.stored.substr(c.stored.find_first_not_of(' '));
        EXPECT_EQ(loadScores(file), expected);
    }
}

TEST_F(EndOfGame, FileFailuresLeaveAtOnce) {
    EXPECT_THROW(
        {
            try {
                // No keys are queued: the missing file must fail the load before any prompt.
                offerHighScore(console, levelsGame(3, 25), store);
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.failureCode(), code::FileMissing);
                EXPECT_EQ(failure.locationCode(), location::OpenScoreFile);
                // Thrown again so that the EXPECT_THROW around it still sees the Failure once its
                // codes are checked.
                throw;
            }
        },
        Failure);
    // The failed offer must not create a score file or leave a temporary one behind.
    EXPECT_EQ(dir.listing(), "");

    // A read-only file: the name is asked, the save refused, the old file kept.
    writeBytes(file, exampleFile());
    // The save refuses a file without any write permission bit by looking at its mode, so this
    // also holds when the tests run as the superuser.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    platform.type("ZOE\r");
    try {
        // The result is 60 x 4 + 0 = 240, enough for a place, so the failure comes from the save
        // and not from the load.
        offerHighScore(console, levelsGame(5, 0), store);
        ADD_FAILURE() << "the save went through";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.failureCode(), code::AccessDenied);
        EXPECT_EQ(failure.locationCode(), location::CreateScoreFile);
    }
    EXPECT_EQ(readBytes(file), exampleFile());
}

TEST_F(EndOfGame, TheTablesScreen) {
    ScoreTables tables;
    tables.tables[0][0] = {"ANN (2003)", 145};
    for (size_t r = 1; r < 6; ++r)
        tables.tables[0][r] = defaultEntry(1);
    tables.tables[1][0] = {"MAX (2004)", 1234};
    tables.tables[1][1] = {"BOB (2004)", 570};
    for (size_t r = 2; r < 6; ++r)
        tables.tables[1][r] = defaultEntry(2);

    // Text put on the screen beforehand must be gone afterwards, which shows that showScores
    // clears it first.
    console.printText("left over from the game");
    showScores(console, tables);

    const std::string glyphs = lines({
        "High Scores - Levels",
        "",
        " 1  ANN (2003)               145",
        " 2  Tippo Zigzo (2003)        20",
        " 3  Tippo Zigzo (2003)        20",
        " 4  Tippo Zigzo (2003)        20",
        " 5  Tippo Zigzo (2003)        20",
        " 6  Tippo Zigzo (2003)        20",
        "",
        "",
        "High Scores - Classic",
        "",
        " 1  MAX (2004)               %1234",
        " 2  BOB (2004)               570",
        " 3  Mr. Grey (2003)           20",
        " 4  Mr. Grey (2003)           20",
        " 5  Mr. Grey (2003)           20",
        " 6  Mr. Grey (2003)           20",
    });
    // These rows line up with the glyph rows: a dot stands wherever the glyph is blank, and
    // headings, ranks, names and scores carry the marks b, 9, e and f.
    const std::string colours = lines({
        "bbbb.bbbbbb.b.bbbbbb",
        "",
        ".9..eee.eeeeee...............fff",
        ".9..eeeee.eeeee.eeeeee........ff",
        ".9..eeeee.eeeee.eeeeee........ff",
        ".9..eeeee.eeeee.eeeeee........ff",
        ".9..eeeee.eeeee.eeeeee........ff",
        ".9..eeeee.eeeee.eeeeee........ff",
        "",
        "",
        "bbbb.bbbbbb.b.bbbbbbb",
        "",
        ".9..eee.eeeeee...............fffff",
        ".9..eee.eeeeee...............fff",
        ".9..eee.eeee.eeeeee...........ff",
        ".9..eee.eeee.eeeeee...........ff",
        ".9..eee.eeee.eeeeee...........ff",
        ".9..eee.eeee.eeeeee...........ff",
    });
    EXPECT_TRUE(matchesScreen(console.screen().cells(), glyphs, colours));
    // The last Classic rank is on row 18, so the cursor waits on the row below the tables.
    EXPECT_EQ(console.screen().cursor().row, 19);
    EXPECT_EQ(console.screen().cursor().column, 1);
    EXPECT_EQ(console.screen().attribute().foreground, 15);
}

} // namespace
} // namespace zigzo
