#include "scores/score_store.h"

#include "console/failure.h"
#include "testing/sample_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zigzo {
namespace {

using testing::defaultTables;
using testing::emptyLinesFile;
using testing::exampleFile;
using testing::exampleTables;
using testing::exampleWith;
using testing::failureOf;
using testing::otherTables;

const auto becomeOther = [](ScoreTables& tables) { tables = otherTables(); };

// The store in memory loads and saves as the file on disk does: the same bytes, the same failures
// of its bytes, the update made on the tables as they stand at the save.
TEST(MemoryScores, LoadsAndSavesTheFilesBytes) {
    MemoryScoreStore store(exampleFile());
    EXPECT_EQ(loadScores(store), exampleTables());
    EXPECT_EQ(saveUpdatedScores(store, exampleTables(), becomeOther), otherTables());
    EXPECT_EQ(store.bytes(), formatScores(otherTables()));
    EXPECT_EQ(loadScores(store), otherTables());
}

TEST(MemoryScores, NoFileIsAMissingFileUntilASaveMakesIt) {
    MemoryScoreStore store;
    EXPECT_EQ(failureOf([&] { loadScores(store); }),
              std::make_pair(code::FileMissing, location::OpenScoreFile));
    EXPECT_FALSE(store.bytes());
    // Made from the tables the game read, as a file gone since its load is made again.
    const auto keepLoaded = [](ScoreTables&) {};
    EXPECT_EQ(saveUpdatedScores(store, exampleTables(), keepLoaded), exampleTables());
    EXPECT_EQ(store.bytes(), exampleFile());
}

// Another game's save between this one's load and its save: its entries stay.
TEST(MemoryScores, TheUpdateIsMadeOnTheTablesAsTheyStandAtTheSave) {
    MemoryScoreStore store(emptyLinesFile());
    const ScoreTables loaded = loadScores(store);
    store.bytes() = exampleFile();
    const ScoreTables saved = saveUpdatedScores(store, loaded, [](ScoreTables& tables) {
        tables.tables[1][5] = {"EVE (2003)", 21};
    });
    ScoreTables expected = exampleTables();
    expected.tables[1][5] = {"EVE (2003)", 21};
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(store.bytes(), formatScores(expected));
}

// Bytes that no longer read as a score file at the save are not replaced: the save fails as the
// read does, and so does a load.
TEST(MemoryScores, BytesThatAreNoScoreFileAreNotReplaced) {
    struct Case {
        const char* what;
        std::string bytes;
        int failure;
        int location;
    };
    const std::string pastLimit(ReadLimit, 'x');
    const std::vector<Case> cases = {
        {"cut short in a name", " 2003 \r\nANN", code::FileEnded, location::ReadScore},
        {"nothing at all", "", code::FileEnded, location::OpenScoreFile},
        {"an end mark", exampleWith(10, "\x1a"), code::FileEnded, location::ReadName},
        {"a name running past the read limit", exampleWith(2, pastLimit), code::OutOfMemory,
         location::ReadName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryScoreStore store(c.bytes);
        EXPECT_EQ(failureOf([&] { loadScores(store); }), std::make_pair(c.failure, c.location));
        EXPECT_EQ(failureOf([&] { saveUpdatedScores(store, exampleTables(), becomeOther); }),
                  std::make_pair(c.failure, c.location));
        EXPECT_EQ(store.bytes(), c.bytes);
    }
}

TEST(MemoryScores, BytesPastTheReadLimitAreNotRead) {
    const StoredScores stored = storedScores(exampleFile() + std::string(ReadLimit, 'x'));
    EXPECT_EQ(stored.bytes.size(), ReadLimit);
    EXPECT_FALSE(stored.complete);
    EXPECT_TRUE(storedScores(std::string(ReadLimit, 'x')).complete);
    MemoryScoreStore store(exampleFile() + std::string(ReadLimit, 'x'));
    EXPECT_EQ(loadScores(store), exampleTables());
    EXPECT_EQ(defaultTables(), parseScores(emptyLinesFile()));
}

} // namespace
} // namespace zigzo
