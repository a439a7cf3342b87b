/*
 * Drives the in-memory file system through its calls and compares the outcomes with "ok" or an
 * error's name, on a fresh tree that the fixture builds for each test. Tables of cases cover
 * opening, renaming and absolute paths, while longer sequences follow descriptors, locks and the
 * working folder as their state changes. The last test hands the same file system to the score
 * file's load and save, which checks the calls working together.
 */
#include "scores/memory_file_system.h"

#include "console/failure.h"
#include "scores/score_file.h"
#include "testing/sample_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace zigzo {
namespace {

using testing::exampleFile;
using testing::exampleTables;
using testing::failureOf;
using testing::otherTables;

// "ok", or the name of the error the last call failed with.
std::string outcome(int result) {
    // Zero or more is success, so descriptors and byte counts give "ok" too. A later failure
    // overwrites errno, so a result has to be passed in straight after its call.
    if (result >= 0) return "ok";
    switch (errno) {
    case ENOENT:
        return "ENOENT";
    case ENOTDIR:
        return "ENOTDIR";
    case EISDIR:
        return "EISDIR";
    case EEXIST:
        return "EEXIST";
    case EACCES:
        return "EACCES";
    case EINVAL:
        return "EINVAL";
    case EBADF:
        return "EBADF";
    case ENOTEMPTY:
        return "ENOTEMPTY";
    case EWOULDBLOCK:
        return "EWOULDBLOCK";
    case EBUSY:
        return "EBUSY";
    default:
        return "errno " + std::to_string(errno);
    }
}

std::string contents(MemoryFileSystem& files, const std::string& path) {
    const std::string* bytes = files.fileBytes(path);
    // Tells a missing file or a folder, "(none)", from an empty file, "".
    return bytes ? *bytes : "(none)";
}

// The folders of a score file: /scores with the file, a folder we may not write, a read-only file.
class MemoryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(files.makeFolder("/scores", 0755), 0);
        ASSERT_EQ(files.putFile("/scores/ZIGZO4.HST", "tables", 0644), 0);
        ASSERT_EQ(files.putFile("/scores/kept", "kept", 0444), 0);
        ASSERT_EQ(files.makeFolder("/shared", 0755), 0);
        ASSERT_EQ(files.putFile("/shared/ZIGZO4.HST", "shared", 0666), 0);
        // 0555 keeps the search bit, so the file inside is still found and, by its own 0666,
        // opened for writing. Only adding, removing or renaming names in /shared is refused.
        ASSERT_EQ(files.chmod("/shared", 0555), 0);
    }
    MemoryFileSystem files;
};

TEST_F(MemoryFiles, OpenFlags) {
    struct Case {
        const char* path;
        int flags;
        const char* expected;
    };
    // The cases share one tree, and only the one that makes ".ZIGZO4.HST.abcdefgh" adds to it.
    // With a trailing slash, a missing name gives EISDIR under O_CREAT and an existing file
    // ENOTDIR. O_ACCMODE by itself is none of the three access modes.
    const std::vector<Case> cases = {
        {"/scores/ZIGZO4.HST", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, "ok"},
        {"/scores/./../scores//ZIGZO4.HST", O_RDONLY, "ok"},
        {"/scores/missing", O_RDONLY, "ENOENT"},
        {"/nowhere/ZIGZO4.HST", O_RDONLY, "ENOENT"},
        {"/nowhere/ZIGZO4.HST", O_WRONLY | O_CREAT, "ENOENT"},
        {"/scores/ZIGZO4.HST/inside", O_RDONLY, "ENOTDIR"},
        {"/scores/ZIGZO4.HST/", O_RDONLY, "ENOTDIR"},
        {"/scores/ZIGZO4.HST", O_RDONLY | O_DIRECTORY, "ENOTDIR"},
        {"/scores/.", O_RDONLY | O_DIRECTORY | O_CLOEXEC, "ok"},
        {"/scores", O_WRONLY, "EISDIR"},
        {"/scores/new/", O_WRONLY | O_CREAT, "EISDIR"},
        {"/scores/ZIGZO4.HST", O_WRONLY | O_CREAT | O_EXCL, "EEXIST"},
        {"/scores/.ZIGZO4.HST.abcdefgh", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "ok"},
        {"/scores/kept", O_WRONLY, "EACCES"},
        {"/scores/kept", O_RDONLY, "ok"},
        {"/shared/new", O_WRONLY | O_CREAT | O_EXCL, "EACCES"},
        {"/shared/ZIGZO4.HST", O_WRONLY | O_NONBLOCK, "ok"},
        {"", O_RDONLY, "ENOENT"},
        {"/scores/ZIGZO4.HST", O_ACCMODE, "EINVAL"},
    };
    for (const Case& c : cases) {
        const int fd = files.open(c.path, c.flags, 0644);
        EXPECT_EQ(outcome(fd), c.expected) << c.path << " flags " << c.flags;
        if (fd >= 0) {
            EXPECT_EQ(files.close(fd), 0);
        }
    }
    // The new file is there, empty, with the mode asked for.
    struct stat info {};
    ASSERT_EQ(files.stat("/scores/.ZIGZO4.HST.abcdefgh", info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(MemoryFiles, WrittenAndReadBack) {
    // O_TRUNC empties the file at open, before any write. The mode 0 has no effect, since the file
    // exists.
    const int out = files.open("/scores/ZIGZO4.HST", O_WRONLY | O_TRUNC, 0);
    ASSERT_GE(out, 0);
    EXPECT_EQ(contents(files, "/scores/ZIGZO4.HST"), "");
    EXPECT_EQ(files.write(out, "Classic\r\n", 9), 9);
    // The descriptor keeps its offset, so this lands after the first 9 bytes: 9 + 8 make the 17
    // that fstat reports below.
    EXPECT_EQ(files.write(out, "Levels\r\n", 8), 8);
    char byte = 0;
    EXPECT_EQ(outcome(static_cast<int>(files.read(out, &byte, 1))), "EBADF");
    EXPECT_EQ(files.fsync(out), 0);
    EXPECT_EQ(files.close(out), 0);
    EXPECT_EQ(outcome(files.close(out)), "EBADF");

    const int in = files.open("/scores/ZIGZO4.HST", O_RDONLY, 0);
    ASSERT_GE(in, 0);
    EXPECT_EQ(outcome(static_cast<int>(files.write(in, "x", 1))), "EBADF");
    // A descriptor open only for reading gives EINVAL here, where write gives EBADF.
    EXPECT_EQ(outcome(files.ftruncate(in, 0)), "EINVAL");
    struct stat info {};
    ASSERT_EQ(files.fstat(in, info), 0);
    EXPECT_EQ(info.st_size, 17);
    std::string read;
    // Smaller than the file, so the offset must carry over: 17 bytes come as 5, 5, 5 and 2, and
    // then 0 ends the loop.
    char chunk[5];
    for (ssize_t got; (got = files.read(in, chunk, sizeof chunk)) > 0;)
        read.append(chunk, static_cast<size_t>(got));
    EXPECT_EQ(read, "Classic\r\nLevels\r\n");
    // Unlinked while open, it still reads through its descriptor.
    EXPECT_EQ(files.unlink("/scores/ZIGZO4.HST"), 0);
    EXPECT_EQ(outcome(files.open("/scores/ZIGZO4.HST", O_RDONLY, 0)), "ENOENT");
    ASSERT_EQ(files.fstat(in, info), 0);
    EXPECT_EQ(info.st_size, 17);
    EXPECT_EQ(files.close(in), 0);

    // Cut and written again where it stands, as a save in a folder we may not write does.
    const int shared = files.open("/shared/ZIGZO4.HST", O_WRONLY, 0);
    ASSERT_GE(shared, 0);
    // The offset is still 0, so the write below fills the emptied file from its start. No name in
    // /shared changes, so its missing write bit does not matter.
    EXPECT_EQ(files.ftruncate(shared, 0), 0);
    EXPECT_EQ(files.write(shared, "new", 3), 3);
    EXPECT_EQ(files.close(shared), 0);
    EXPECT_EQ(contents(files, "/shared/ZIGZO4.HST"), "new");
}

TEST_F(MemoryFiles, Rename) {
    ASSERT_EQ(files.makeFolder("/scores/sub", 0755), 0);
    ASSERT_EQ(files.makeFolder("/scores/full", 0755), 0);
    ASSERT_EQ(files.putFile("/scores/full/file", "x", 0644), 0);
    struct Case {
        const char* from;
        const char* to;
        const char* expected;
    };
    // No case changes the tree, so their order is free. "/scores/sub/inner" is refused because
    // /scores/sub itself is among the folders on the way to it, and "/scores/." because it ends in
    // no name that could be moved.
    const std::vector<Case> cases = {
        {"/scores/missing", "/scores/other", "ENOENT"},
        {"/scores/kept", "/nowhere/kept", "ENOENT"},
        {"/scores/kept", "/scores/ZIGZO4.HST/kept", "ENOTDIR"},
        {"/scores/kept", "/scores/sub", "EISDIR"},
        {"/scores/sub", "/scores/kept", "ENOTDIR"},
        {"/scores/sub", "/scores/sub/inner", "EINVAL"},
        {"/scores/sub", "/scores/full", "ENOTEMPTY"},
        {"/shared/ZIGZO4.HST", "/shared/other", "EACCES"},
        {"/scores/kept", "/shared/kept", "EACCES"},
        {"/scores/kept", "/scores/kept", "ok"},
        {"/scores/.", "/scores/other", "EINVAL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(files.rename(c.from, c.to)), c.expected) << c.from << " to " << c.to;
    EXPECT_EQ(contents(files, "/scores/kept"), "kept");

    // A new file renamed over the old one: the name gives the new bytes, the old descriptor the old.
    const int old = files.open("/scores/ZIGZO4.HST", O_RDONLY, 0);
    ASSERT_GE(old, 0);
    // This makes a second node, so the rename swaps which node the name leads to. putFile on the
    // old name would have changed the bytes under `old` too.
    ASSERT_EQ(files.putFile("/scores/.ZIGZO4.HST.12345678", "saved", 0644), 0);
    EXPECT_EQ(files.rename("/scores/.ZIGZO4.HST.12345678", "/scores/ZIGZO4.HST"), 0);
    EXPECT_EQ(contents(files, "/scores/ZIGZO4.HST"), "saved");
    EXPECT_EQ(contents(files, "/scores/.ZIGZO4.HST.12345678"), "(none)");
    char bytes[16];
    EXPECT_EQ(files.read(old, bytes, sizeof bytes), 6);
    EXPECT_EQ(std::string(bytes, 6), "tables");
    EXPECT_EQ(files.close(old), 0);
    // A folder moves with what it holds, over an empty one too.
    EXPECT_EQ(files.rename("/scores/full", "/scores/sub"), 0);
    // /scores/sub was still empty, so it could be replaced; the other way round gave ENOTEMPTY in
    // the cases above.
    EXPECT_EQ(contents(files, "/scores/sub/file"), "x");
}

TEST_F(MemoryFiles, FolderNamesAndWorkingFolder) {
    std::vector<std::string> names;
    EXPECT_EQ(files.folderNames("/scores", names), 0);
    // The names sort by byte, so the capital "Z" comes before the small "k".
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "ZIGZO4.HST", "kept"}));
    EXPECT_EQ(outcome(files.folderNames("/nowhere", names)), "ENOENT");
    EXPECT_EQ(outcome(files.folderNames("/scores/kept", names)), "ENOTDIR");
    EXPECT_EQ(outcome(files.makeFolder("/scores", 0755)), "EEXIST");
    EXPECT_EQ(outcome(files.makeFolder("/nowhere/inner", 0755)), "ENOENT");
    EXPECT_EQ(outcome(files.makeFolder("/shared/inner", 0755)), "EACCES");

    EXPECT_EQ(files.workingFolder(), "/");
    EXPECT_EQ(outcome(files.changeFolder("/scores/kept")), "ENOTDIR");
    EXPECT_EQ(files.changeFolder("/shared/../scores/"), 0);
    // The ".." is resolved and the closing slash dropped, where absolutePath would give "/scores/"
    // for the same path.
    EXPECT_EQ(files.workingFolder(), "/scores");
    EXPECT_EQ(contents(files, "ZIGZO4.HST"), "tables");
    EXPECT_EQ(contents(files, "../shared/ZIGZO4.HST"), "shared");
    EXPECT_EQ(files.accessWrite("ZIGZO4.HST"), 0);
    EXPECT_EQ(outcome(files.accessWrite("kept")), "EACCES");
    char link[8];
    // EINVAL means the file is there but is no link; a missing one would give ENOENT.
    EXPECT_EQ(outcome(static_cast<int>(files.readlink("ZIGZO4.HST", link, sizeof link))), "EINVAL");
}

// The paths the web page's file system compares with its score file's, from the working folder.
TEST_F(MemoryFiles, AbsolutePaths) {
    ASSERT_EQ(files.changeFolder("/scores"), 0);
    // The slash at the end marks a path that can name only a folder, and the root gets no second
    // one. An empty answer means the walk itself failed, which a missing last name does not cause.
    const std::pair<const char*, const char*> cases[] = {
        {"ZIGZO4.HST", "/scores/ZIGZO4.HST"},
        {"/scores//./ZIGZO4.HST", "/scores/ZIGZO4.HST"},
        {"../shared/../scores/ZIGZO4.HST", "/scores/ZIGZO4.HST"},
        {"ZIGZO4.HST.new", "/scores/ZIGZO4.HST.new"}, // not there yet, in a folder that is
        {".", "/scores/"},
        {"/scores/", "/scores/"},
        {"..", "/"},
        {"/..", "/"},
        {"/nowhere/ZIGZO4.HST", ""},
        {"kept/ZIGZO4.HST", ""}, // through a file
        {"", ""},
    };
    for (const auto& [path, absolute] : cases)
        EXPECT_EQ(files.absolutePath(path), absolute) << path;
}

TEST_F(MemoryFiles, Flock) {
    // Both descriptors lead to the same node, where the lock is kept, so they compete for it.
    // Opening for reading is enough to lock.
    const int first = files.open("/scores", O_RDONLY | O_DIRECTORY, 0);
    const int second = files.open("/scores", O_RDONLY | O_DIRECTORY, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(files.flock(first, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(files.flock(first, LOCK_EX | LOCK_NB), 0); // again: still held
    EXPECT_EQ(outcome(files.flock(second, LOCK_EX | LOCK_NB)), "EWOULDBLOCK");
    EXPECT_EQ(outcome(files.flock(second, LOCK_EX)), "EWOULDBLOCK"); // no waiting for oneself
    EXPECT_EQ(outcome(files.flock(second, LOCK_SH | LOCK_NB)), "EWOULDBLOCK");
    EXPECT_EQ(files.flock(first, LOCK_UN), 0);
    EXPECT_EQ(files.flock(second, LOCK_SH), 0);
    EXPECT_EQ(files.flock(first, LOCK_SH), 0);
    // `second` shares the lock, so `first` cannot raise its own to exclusive, but it keeps its
    // shared one.
    EXPECT_EQ(outcome(files.flock(first, LOCK_EX | LOCK_NB)), "EWOULDBLOCK");
    EXPECT_EQ(files.close(second), 0); // the lock goes with its descriptor
    // `first` is now the only shared holder, and its own lock does not stand in its way.
    EXPECT_EQ(files.flock(first, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(outcome(files.flock(99, LOCK_EX)), "EBADF");
    EXPECT_EQ(outcome(files.flock(first, 0)), "EINVAL");
    EXPECT_EQ(files.close(first), 0);
}

// The score file's own load and save, with its folder lock, on the memory.
TEST_F(MemoryFiles, TheScoreFileLoadsAndSaves) {
    ASSERT_EQ(files.putFile("/scores/ZIGZO4.HST", exampleFile(), 0644), 0);
    // `ScoreFile` is found from the working folder, so changing folder picks the score file in
    // use, as the move to /shared does at the end.
    ASSERT_EQ(files.changeFolder("/scores"), 0);
    EXPECT_EQ(loadScores(ScoreFile, files), exampleTables());
    // The function replaces the tables whole, so both the returned tables and the bytes in the
    // file must match otherTables().
    EXPECT_EQ(saveUpdatedScores(
                  exampleTables(), [](ScoreTables& tables) { tables = otherTables(); }, ScoreFile, files),
              otherTables());
    EXPECT_EQ(contents(files, "/scores/ZIGZO4.HST"), formatScores(otherTables()));
    std::vector<std::string> names;
    ASSERT_EQ(files.folderNames(".", names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "ZIGZO4.HST", "kept"})); // no new file left
    EXPECT_EQ(loadScores(ScoreFile, files), otherTables());

    // A read-only file keeps its scores; a missing folder, and a missing file, are their errors.
    ASSERT_EQ(files.chmod("ZIGZO4.HST", 0444), 0);
    EXPECT_EQ(failureOf([&] { saveScores(exampleTables(), ScoreFile, files); }),
              std::make_pair(code::AccessDenied, location::CreateScoreFile));
    // The refused save must not have emptied or changed the file before it failed.
    EXPECT_EQ(contents(files, "/scores/ZIGZO4.HST"), formatScores(otherTables()));
    EXPECT_EQ(failureOf([&] { loadScores("/nowhere/ZIGZO4.HST", files); }),
              std::make_pair(code::PathMissing, location::OpenScoreFile));
    EXPECT_EQ(failureOf([&] { saveScores(exampleTables(), "/nowhere/ZIGZO4.HST", files); }),
              std::make_pair(code::PathMissing, location::CreateScoreFile));
    // Only the file goes and /scores stays, so loading fails with FileMissing, not the PathMissing
    // of a missing folder.
    ASSERT_EQ(files.unlink("ZIGZO4.HST"), 0);
    EXPECT_EQ(failureOf([&] { loadScores(ScoreFile, files); }),
              std::make_pair(code::FileMissing, location::OpenScoreFile));
    // In a folder we may not write, the file is written where it stands.
    ASSERT_EQ(files.changeFolder("/shared"), 0);
    saveScores(exampleTables(), ScoreFile, files);
    // No new file can be made or renamed in /shared, but the one there has mode 0666 and can be
    // cut and written.
    EXPECT_EQ(contents(files, "/shared/ZIGZO4.HST"), exampleFile());
}

} // namespace
} // namespace zigzo
