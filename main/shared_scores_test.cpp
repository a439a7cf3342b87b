// The game's side of the shared table, on stand-ins for the helper (small scripts that answer as it
// does): the shared table read and the entry handed over, and the player's own tables taking the
// entry, with the helper's line, where the helper is missing or refuses.

#include "main/shared_scores.h"

#include "console/failure.h"
#include "scores/high_scores.h"
#include "scores/score_file.h"
#include "testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace zigzo::testing {
namespace {

namespace fs = std::filesystem;

// Tables are numbered from 1 for defaultEntry but stored from 0, hence the t - 1: table 2, the
// classic one, is tables[1] throughout these tests.
ScoreTables defaultTables() {
    ScoreTables tables;
    tables.SaveYear = 2003;
    for (int t = 1; t <= TableCount; ++t)
        for (ScoreEntry& entry : tables.tables[static_cast<size_t>(t - 1)])
            entry = defaultEntry(t);
    return tables;
}

// A stand-in helper: a shell script that keeps its arguments and what it was handed, then answers.
fs::path standIn(const fs::path& dir, const std::string& body) {
    const fs::path script = dir / "zigzo-score";
    // Arguments are appended, so `args` lists the runs of a whole test in order, while `handed` is
    // overwritten and holds the input of the last run alone. The temporary stream closes at the
    // end of the statement, so the script is complete on disk before anything runs it.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$@\" >> " << (dir / "args").string() << "\n"
                          << "cat > " << (dir / "handed").string() << "\n"
                          << body;
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected text.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Table 2 makes the store ask for "classic". The year is changed along with the entry, so a test
// that compares whole tables after this must expect SaveYear 2027.
void insertAnn(ScoreStore& store, const ScoreTables& loaded, float score) {
    saveUpdatedScores(store, loaded, [&](ScoreTables& t) {
        t.SaveYear = 2027;
        insertScore(t, 2, score, "ANN (2027)");
    });
}

TEST(SharedScores, TheSharedTableIsReadAndTheEntryHandedOverTheOwnTablesUntouched) {
    ScratchDir dir;
    ScoreTables shared = defaultTables();
    // A score above the 120 saved later, so that the order of the two entries in the result can be
    // checked.
    shared.tables[1][0] = {"BOB (2026)", 300};
    const std::string sharedBytes = formatScores(shared);
    std::ofstream(dir / "shared.hst", std::ios::binary) << sharedBytes;
    const std::string own = formatScores(defaultTables());
    std::ofstream(dir / "own.hst", std::ios::binary) << own;
    const fs::path helper = standIn(dir.path(), "case $1 in\n"
                                                "--tables) cat " +
                                                    (dir / "shared.hst").string() +
                                                    " ;;\n"
                                                    "--begin) echo 0123456789abcdef0123456789abcdef ;;\n"
                                                    "--save) echo fedcba9876543210fedcba9876543210; cat " +
                                                    (dir / "shared.hst").string() +
                                                    " ;;\n"
                                                    "esac\n");
    ScoreFileStore ownStore(dir / "own.hst");
    SharedScoreStore store(helper, ownStore);
    ASSERT_TRUE(store.shared()) << store.note();
    ASSERT_TRUE(store.tablesAtStart());
    EXPECT_EQ(*store.tablesAtStart(), sharedBytes);
    store.begin([] { return std::string("the session so far\n"); });
    EXPECT_EQ(loadScores(store), shared);

    ScoreTables saved;
    saved = saveUpdatedScores(store, shared, [&](ScoreTables& t) {
        t.SaveYear = 2027;
        insertScore(t, 2, 120, "ANN (2027)");
    });
    // The helper was asked for the entry of that game, on the session's token, with its recording.
    EXPECT_EQ(fileText(dir / "args"), "--tables\n--begin\n--save\n0123456789abcdef0123456789abcdef\n"
                                      "classic\n120\n");
    // Three runs have overwritten this file by now; what is left is the input of the save, the
    // last of them.
    EXPECT_EQ(fileText(dir / "handed"), "the session so far\n");
    // The tables shown: the shared table as the helper found it, with the entry put in as it put it.
    EXPECT_EQ(saved.tables[1][0], (ScoreEntry{"BOB (2026)", 300}));
    // 120 ranks under the 300 already there, so it lands in the second place, index 1.
    EXPECT_EQ(saved.tables[1][1], (ScoreEntry{"ANN (2027)", 120}));
    EXPECT_EQ(fileText(dir / "own.hst"), own);
    // The next save goes on the token the helper gave next.
    insertAnn(store, shared, 130);
    // The first save answered with the token starting "fedc", so finding it in front of "classic"
    // and "130" shows that the store replaced the one from begin().
    EXPECT_NE(fileText(dir / "args").find("--save\nfedcba9876543210fedcba9876543210\nclassic\n130\n"),
              std::string::npos);
}

TEST(SharedScores, APlaceIsDecidedOnTheSessionsCopyAsItsReplayDecidesItAndTheScreenShowsTheTableAsItStands) {
    ScratchDir dir;
    const ScoreTables start = defaultTables();
    std::ofstream(dir / "shared.hst", std::ios::binary) << formatScores(start);
    const fs::path helper = standIn(dir.path(), "case $1 in\n"
                                                "--tables) cat " +
                                                    (dir / "shared.hst").string() +
                                                    " ;;\n"
                                                    "--begin) echo 0123456789abcdef0123456789abcdef ;;\n"
                                                    "--save) echo fedcba9876543210fedcba9876543210; cat " +
                                                    (dir / "shared.hst").string() +
                                                    " ;;\n"
                                                    "esac\n");
    // No own.hst is written in this test, so the tables compared below can come only from the
    // helper or from the session's copy.
    ScoreFileStore ownStore(dir / "own.hst");
    SharedScoreStore store(helper, ownStore);
    store.begin([] { return std::string(); });
    // Others' entries since the session began: the session's copy holds its own alone.
    ScoreTables others = start;
    // The whole classic table is filled with 500, above the 120 saved below, so the shared table
    // and the session's copy would rank that score differently.
    for (ScoreEntry& entry : others.tables[1])
        entry = {"BOB (2026)", 500};
    // Changed after the store was constructed, which is when its copy was taken: the load that
    // follows still gives the starting tables, while shownWithoutEntry() runs the helper again and
    // gives the new ones.
    std::ofstream(dir / "shared.hst", std::ios::binary) << formatScores(others);
    EXPECT_EQ(loadScores(store), start);
    const std::optional<StoredScores> shown = store.shownWithoutEntry();
    ASSERT_TRUE(shown);
    EXPECT_EQ(parseScores(shown->bytes), others);
    // An entry the helper took goes into the copy too, as the replay's save puts it into its own.
    insertAnn(store, start, 120);
    // Built from the starting tables and not from the others' entries: the save must add to the
    // copy without replacing it by the table the helper printed.
    ScoreTables expected = start;
    expected.SaveYear = 2027;
    insertScore(expected, 2, 120, "ANN (2027)");
    EXPECT_EQ(loadScores(store), expected);
}

TEST(SharedScores, WhereTheHelperRefusesTheEntryGoesIntoTheOwnTablesAndTheErrorScreenSaysWhy) {
    ScratchDir dir;
    std::ofstream(dir / "own.hst", std::ios::binary) << formatScores(defaultTables());
    // The tables are written into the script itself, printed with '%s' so that their bytes are not
    // taken as a format and no newline is added. The '"'"' in the message closes the quoted
    // string, adds an apostrophe and opens it again. The save prints a next token and still exits
    // with 1, so the status must decide, not the token.
    const fs::path helper =
        standIn(dir.path(), "case $1 in\n"
                            "--tables) printf '%s' '" +
                                formatScores(defaultTables()) +
                                "' ;;\n"
                                "--begin) echo 0123456789abcdef0123456789abcdef ;;\n"
                                "--save) echo fedcba9876543210fedcba9876543210; "
                                "echo 'zigzo-score: the recording'\"'\"'s clock ran slow: 3.0 s "
                                "of play in 60.0 s' >&2; exit 1 ;;\n"
                                "esac\n");
    ScoreFileStore ownStore(dir / "own.hst");
    SharedScoreStore store(helper, ownStore);
    store.begin([] { return std::string("the session so far\n"); });
    try {
        // The load comes from the session's copy, since the helper did answer --tables and
        // --begin; only the save is refused.
        insertAnn(store, loadScores(store), 120);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.failureCode(), code::AccessDenied);
        EXPECT_EQ(failure.locationCode(), location::SharedTable);
        // The note is the first line of the helper's standard error without its newline, joined to
        // the store's own ending.
        EXPECT_EQ(failure.note(),
                  "zigzo-score: the recording's clock ran slow: 3.0 s of play in 60.0 s; your "
                  "entry went into your own tables");
    }
    // The failure was thrown only after the own store had saved, so the entry is already in its
    // file, in first place above the default entries.
    EXPECT_EQ(loadScores(ownStore).tables[1][0], (ScoreEntry{"ANN (2027)", 120}));
}

TEST(SharedScores, WithoutTheHelperTheGamePlaysOnTheOwnTablesWithANote) {
    ScratchDir dir;
    std::ofstream(dir / "own.hst", std::ios::binary) << formatScores(defaultTables());
    ScoreFileStore ownStore(dir / "own.hst");
    // Nothing was put at this path, so the helper cannot be started: the reason in the note is the
    // system's text for the spawn error, not a line from a helper.
    SharedScoreStore store(dir / "zigzo-score", ownStore);
    EXPECT_FALSE(store.shared());
    EXPECT_EQ(store.note(),
              "the shared table's helper " + (dir / "zigzo-score").string() +
                  " cannot be run: No such file or directory; your scores go into your own tables");
    // The starting tables are then the bytes of the player's own file, which a recorder would take
    // as the session's score file.
    ASSERT_TRUE(store.tablesAtStart());
    EXPECT_EQ(*store.tablesAtStart(), formatScores(defaultTables()));
    // With the shared table out of play this returns before any run of the helper, and the save
    // after it goes straight to the own store without a failure, so no catch is needed here.
    store.begin([] { return std::string(); });
    insertAnn(store, loadScores(store), 120);
    EXPECT_EQ(loadScores(ownStore).tables[1][0], (ScoreEntry{"ANN (2027)", 120}));
}

} // namespace
} // namespace zigzo::testing
