#include "scores/score_file.h"

#include "console/failure.h"
#include "console/file_system.h"
#include "testing/sample_files.h"
#include "testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {
namespace {

using testing::defaultTables;
using testing::emptyLinesFile;
using testing::exampleFile;
using testing::exampleTables;
using testing::exampleWith;
using testing::failureOf;
using testing::otherTables;
using testing::ParseCase;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// ---- the file ----

// The real file system, with one call made to fail, and a count of the descriptors left open.
class FaultyFileSystem : public PosixFileSystem {
  public:
    enum class Call { Open, Read, Write, Fsync, Close, Rename, Lstat, Stat, Access };
    enum class Kind { Fail, Short, Zero };
    struct Fault {
        Call call = Call::Open;
        int occurrence = 0; // 1 for the first call of that kind; 0 for none
        int error = 0;      // errno of a Fail, or of the write after a Short (0: that write succeeds)
        Kind kind = Kind::Fail;
    };

    FaultyFileSystem() = default;
    explicit FaultyFileSystem(Fault fault) : fault_(fault) {}

    int open(const std::string& path, int flags, mode_t mode) override {
        if (hit(Call::Open)) return failWith(fault_.error);
        const int fd = PosixFileSystem::open(path, flags, mode);
        if (fd >= 0) openFds_.insert(fd);
        return fd;
    }
    ssize_t read(int fd, char* buffer, size_t size) override {
        if (hit(Call::Read)) return failWith(fault_.error);
        return PosixFileSystem::read(fd, buffer, size);
    }
    ssize_t write(int fd, const char* data, size_t size) override {
        if (failNextWrite_) {
            failNextWrite_ = false;
            return failWith(fault_.error);
        }
        if (hit(Call::Write)) {
            if (fault_.kind == Kind::Zero) return 0;
            if (fault_.kind == Kind::Fail) return failWith(fault_.error);
            failNextWrite_ = fault_.error != 0;
            return PosixFileSystem::write(fd, data, size / 2);
        }
        return PosixFileSystem::write(fd, data, size);
    }
    int fsync(int fd) override {
        return hit(Call::Fsync) ? failWith(fault_.error) : PosixFileSystem::fsync(fd);
    }
    int close(int fd) override {
        openFds_.erase(fd);
        const int result = PosixFileSystem::close(fd);
        return hit(Call::Close) ? failWith(fault_.error) : result;
    }
    int rename(const std::string& from, const std::string& to) override {
        return hit(Call::Rename) ? failWith(fault_.error) : PosixFileSystem::rename(from, to);
    }
    int lstat(const std::string& path, struct stat& result) override {
        return hit(Call::Lstat) ? failWith(fault_.error) : PosixFileSystem::lstat(path, result);
    }
    int stat(const std::string& path, struct stat& result) override {
        return hit(Call::Stat) ? failWith(fault_.error) : PosixFileSystem::stat(path, result);
    }
    int accessWrite(const std::string& path) override {
        return hit(Call::Access) ? failWith(fault_.error) : PosixFileSystem::accessWrite(path);
    }

    size_t openCount() const { return openFds_.size(); }

  private:
    bool hit(Call call) { return ++calls_[call] == fault_.occurrence && call == fault_.call; }
    static int failWith(int error) {
        errno = error;
        return -1;
    }

    Fault fault_;
    std::map<Call, int> calls_;
    std::set<int> openFds_;
    bool failNextWrite_ = false;
};

using Call = FaultyFileSystem::Call;
using Kind = FaultyFileSystem::Kind;

class ScoreFileOnDisk : public ::testing::Test {
  protected:
    ScratchDir dir;
    std::filesystem::path file = dir / ScoreFile;
};

TEST_F(ScoreFileOnDisk, MissingFileFailsWith53AndIsNotCreated) {
    EXPECT_EQ(failureOf([&] { loadScores(file); }),
              std::make_pair(code::FileMissing, location::OpenScoreFile));
    EXPECT_EQ(dir.listing(), "");
    EXPECT_EQ(failureOf([&] { loadScores(dir / "no-such-folder" / ScoreFile); }),
              std::make_pair(code::PathMissing, location::OpenScoreFile));
}

TEST_F(ScoreFileOnDisk, TheDefaultNameInTheWorkingFolder) {
    struct WorkingFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit WorkingFolder(const std::filesystem::path& path) { std::filesystem::current_path(path); }
        ~WorkingFolder() { std::filesystem::current_path(before); }
    } inside(dir.path());
    writeBytes(ScoreFile, emptyLinesFile());
    EXPECT_EQ(loadScores(), defaultTables());
    saveScores(otherTables());
    EXPECT_EQ(readBytes(ScoreFile), formatScores(otherTables()));
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
}

// The store the game is given makes its calls on the file system it was given.
TEST_F(ScoreFileOnDisk, TheStoreSavesThroughItsOwnFileSystem) {
    writeBytes(file, emptyLinesFile());
    FaultyFileSystem refusing({Call::Rename, 1, ENOSPC});
    ScoreFileStore failing(file, refusing);
    const auto update = [](ScoreTables& tables) { tables = otherTables(); };
    EXPECT_EQ(failureOf([&] { saveUpdatedScores(failing, defaultTables(), update); }),
              std::make_pair(code::DiskFull, location::CloseAfterWriting));
    EXPECT_EQ(refusing.openCount(), 0u);
    EXPECT_EQ(readBytes(file), emptyLinesFile());
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
    ScoreFileStore real(file);
    EXPECT_EQ(loadScores(real), defaultTables());
    EXPECT_EQ(saveUpdatedScores(real, defaultTables(), update), otherTables());
    EXPECT_EQ(readBytes(file), formatScores(otherTables()));
}

TEST_F(ScoreFileOnDisk, SaveReplacesALongerFileAndLoadsBack) {
    writeBytes(file, std::string(1000, 'x') + "\r\n");
    chmod(file.c_str(), 0640);
    saveScores(exampleTables(), file);
    EXPECT_EQ(readBytes(file), exampleFile());
    EXPECT_EQ(loadScores(file), exampleTables());
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
}

TEST_F(ScoreFileOnDisk, SaveCreatesAMissingFileButNotAMissingFolder) {
    saveScores(exampleTables(), file);
    EXPECT_EQ(readBytes(file), exampleFile());
    EXPECT_EQ(failureOf([&] { saveScores(exampleTables(), dir / "no-such-folder" / ScoreFile); }),
              std::make_pair(code::PathMissing, location::CreateScoreFile));
}

TEST_F(ScoreFileOnDisk, AFailedLoadLeavesNothingOpenAndTheNextLoadReadsAfresh) {
    const std::string example = exampleFile();
    writeBytes(file, example.substr(0, example.size() - 6));
    FaultyFileSystem fileSystem;
    EXPECT_EQ(failureOf([&] { loadScores(file, fileSystem); }),
              std::make_pair(code::FileEnded, location::ReadScore));
    EXPECT_EQ(fileSystem.openCount(), 0u);
    writeBytes(file, example);
    EXPECT_EQ(loadScores(file, fileSystem), exampleTables());
}

TEST_F(ScoreFileOnDisk, AFolderWhereTheFileShouldBe) {
    std::filesystem::create_directory(file);
    EXPECT_EQ(failureOf([&] { loadScores(file); }),
              std::make_pair(code::AccessDenied, location::OpenScoreFile));
    EXPECT_EQ(failureOf([&] { saveScores(exampleTables(), file); }),
              std::make_pair(code::AccessDenied, location::CreateScoreFile));
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
}

// Only a regular file is read: a FIFO without a writer would hold the open up for ever, a device
// would read without end. The save that follows a load never comes, so nothing replaces them.
TEST_F(ScoreFileOnDisk, AnythingButARegularFileIsRefusedAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }},
        {"a link to a FIFO",
         [&] {
             ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
             std::filesystem::create_symlink("fifo", file);
         }},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        std::filesystem::remove(dir / "fifo");
        c.make();
        FaultyFileSystem fileSystem;
        EXPECT_EQ(failureOf([&] { loadScores(file, fileSystem); }),
                  std::make_pair(code::AccessDenied, location::OpenScoreFile));
        EXPECT_EQ(fileSystem.openCount(), 0u);
    }
}

// At most ReadLimit bytes are read. Items that end inside them read as ever, whatever follows; an
// item that runs on past them could read otherwise with the rest, and fails as too much to hold.
TEST_F(ScoreFileOnDisk, AFileBeyondTheReadLimit) {
    // The example, `total` bytes long: the year padded with spaces, the last score running to the end.
    const auto padded = [](size_t total) {
        std::string bytes = exampleFile();
        bytes.resize(bytes.size() - 3); // " \r\n" after the last 20
        bytes.insert(5, total - bytes.size(), ' ');
        return bytes;
    };
    const std::string example = exampleFile();
    const std::string pastLimit(ReadLimit, 'x');
    const std::vector<ParseCase> cases = {
        {"the tables, then a long tail", example + pastLimit, 0, 0, 2003, {}},
        {"the last score ends at the limit", padded(ReadLimit), 0, 0, 2003, {}},
        {"the last score runs past the limit",
         padded(ReadLimit + 1),
         code::OutOfMemory,
         location::ReadScore,
         0,
         {}},
        {"the first name runs past the limit",
         exampleWith(2, pastLimit),
         code::OutOfMemory,
         location::ReadName,
         0,
         {}},
        {"a quote open past the limit",
         exampleWith(2, "\"" + pastLimit),
         code::OutOfMemory,
         location::ReadName,
         0,
         {}},
        {"spaces past the limit before the last score",
         example.substr(0, example.size() - 6) + std::string(ReadLimit, ' '),
         code::OutOfMemory,
         location::ReadScore,
         0,
         {}},
        {"an end mark inside the limit",
         exampleWith(10, "\x1a") + pastLimit,
         code::FileEnded,
         location::ReadName,
         0,
         {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.bytes);
        FaultyFileSystem fileSystem;
        if (c.failure == 0) {
            EXPECT_EQ(loadScores(file, fileSystem), exampleTables());
        } else {
            EXPECT_EQ(failureOf([&] { loadScores(file, fileSystem); }),
                      std::make_pair(c.failure, c.location));
        }
        EXPECT_EQ(fileSystem.openCount(), 0u);
    }
}

// Without any write bit the file keeps its scores, whoever we are (the superuser too, whom the system
// would let write it).
TEST_F(ScoreFileOnDisk, AReadOnlyFileRefusesTheSave) {
    writeBytes(file, exampleFile());
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(failureOf([&] { saveScores(otherTables(), file); }),
              std::make_pair(code::AccessDenied, location::CreateScoreFile));
    EXPECT_EQ(readBytes(file), exampleFile());
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
    EXPECT_EQ(loadScores(file), exampleTables());
}

TEST_F(ScoreFileOnDisk, ASymbolicLinkStaysALink) {
    std::filesystem::create_directories(dir / "game");
    std::filesystem::create_directories(dir / "data");
    writeBytes(dir / "data" / "scores.hst", exampleFile());
    std::filesystem::create_symlink("../data/scores.hst", dir / "game" / ScoreFile);

    saveScores(otherTables(), dir / "game" / ScoreFile);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "game" / ScoreFile));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "game" / ScoreFile), "../data/scores.hst");
    EXPECT_EQ(readBytes(dir / "data" / "scores.hst"), formatScores(otherTables()));
    EXPECT_EQ(loadScores(dir / "game" / ScoreFile), otherTables());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        left.push_back(entry.path().lexically_relative(dir.path()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"data", "data/scores.hst", "game", "game/ZIGZO4.HST"}));
}

TEST_F(ScoreFileOnDisk, ALinkToAMissingFileCreatesItsTarget) {
    std::filesystem::create_symlink("real.hst", file);
    EXPECT_EQ(failureOf([&] { loadScores(file); }),
              std::make_pair(code::FileMissing, location::OpenScoreFile));
    saveScores(exampleTables(), file);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(readBytes(dir / "real.hst"), exampleFile());
}

TEST_F(ScoreFileOnDisk, ALinkToItselfIsAMissingPath) {
    std::filesystem::create_symlink(ScoreFile, file);
    EXPECT_EQ(failureOf([&] { loadScores(file); }),
              std::make_pair(code::PathMissing, location::OpenScoreFile));
    EXPECT_EQ(failureOf([&] { saveScores(exampleTables(), file); }),
              std::make_pair(code::PathMissing, location::CreateScoreFile));
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
}

// The real limit, not a simulated one: the write that reaches the file-size limit is cut short and the
// next one fails. Ignoring SIGXFSZ is the program's own set-up; here the child process does it.
TEST_F(ScoreFileOnDisk, AFileSizeLimitIsADiskFull) {
    writeBytes(file, exampleFile());
    const auto saveWithinLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            saveScores(otherTables(), file);
        } catch (const Failure& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            std::fflush(stderr);
            std::_Exit(1);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(saveWithinLimit(), ::testing::ExitedWithCode(1), "Error 61 at 50[23]0");
    EXPECT_EQ(readBytes(file), exampleFile());
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
}

struct FaultCase {
    const char* what;
    FaultyFileSystem::Fault fault;
    int failure;
    int location;
};

TEST_F(ScoreFileOnDisk, ASaveThatFailsAtAnyStepKeepsTheOldFile) {
    // Writes: 1 the year, then a name and a score for each of the 12 entries (24 the last name).
    const std::vector<FaultCase> cases = {
        {"looking for a link", {Call::Lstat, 1, EACCES}, code::AccessDenied, location::CreateScoreFile},
        {"testing the old file", {Call::Stat, 1, EIO}, code::DataError, location::CreateScoreFile},
        {"write permission refused",
         {Call::Access, 1, EACCES},
         code::AccessDenied,
         location::CreateScoreFile},
        {"read-only medium", {Call::Access, 1, EROFS}, code::WriteProtected, location::CreateScoreFile},
        {"creating: disk full", {Call::Open, 1, ENOSPC}, code::DiskFull, location::CreateScoreFile},
        {"creating: too many files", {Call::Open, 1, EMFILE}, code::TooManyFiles, location::CreateScoreFile},
        {"the year", {Call::Write, 1, ENOSPC}, code::DiskFull, location::CreateScoreFile},
        {"the first name", {Call::Write, 2, EIO}, code::DataError, location::WriteName},
        {"the first score", {Call::Write, 3, EFBIG}, code::DiskFull, location::WriteScore},
        {"the last name", {Call::Write, 24, EDQUOT}, code::DiskFull, location::WriteName},
        {"the last score cut short",
         {Call::Write, 25, ENOSPC, Kind::Short},
         code::DiskFull,
         location::WriteScore},
        {"a write that writes nothing", {Call::Write, 4, 0, Kind::Zero}, code::DiskFull, location::WriteName},
        {"flushing", {Call::Fsync, 1, EIO}, code::DataError, location::CloseAfterWriting},
        {"flushing: disk full", {Call::Fsync, 1, ENOSPC}, code::DiskFull, location::CloseAfterWriting},
        {"closing", {Call::Close, 1, EIO}, code::DataError, location::CloseAfterWriting},
        {"renaming", {Call::Rename, 1, EACCES}, code::AccessDenied, location::CloseAfterWriting},
        {"renaming: busy", {Call::Rename, 1, EBUSY}, code::WriteProtected, location::CloseAfterWriting},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, exampleFile());
        FaultyFileSystem fileSystem(c.fault);
        EXPECT_EQ(failureOf([&] { saveScores(otherTables(), file, fileSystem); }),
                  std::make_pair(c.failure, c.location));
        EXPECT_EQ(readBytes(file), exampleFile());
        EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
        EXPECT_EQ(fileSystem.openCount(), 0u);
    }
}

TEST_F(ScoreFileOnDisk, AShortWriteIsCompletedWhenTheRestGoesThrough) {
    writeBytes(file, exampleFile());
    FaultyFileSystem fileSystem({Call::Write, 2, 0, Kind::Short});
    saveScores(otherTables(), file, fileSystem);
    EXPECT_EQ(readBytes(file), formatScores(otherTables()));
}

TEST_F(ScoreFileOnDisk, ALoadThatFailsAtAnyStepLeavesNothingOpen) {
    const std::vector<FaultCase> cases = {
        {"opening: access", {Call::Open, 1, EACCES}, code::AccessDenied, location::OpenScoreFile},
        {"opening: too many files", {Call::Open, 1, EMFILE}, code::TooManyFiles, location::OpenScoreFile},
        {"opening: missing folder", {Call::Open, 1, ENOTDIR}, code::PathMissing, location::OpenScoreFile},
        {"reading", {Call::Read, 1, EIO}, code::DataError, location::OpenScoreFile},
        {"closing", {Call::Close, 1, EIO}, code::DataError, location::CloseAfterReading},
    };
    writeBytes(file, exampleFile());
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileSystem fileSystem(c.fault);
        EXPECT_EQ(failureOf([&] { loadScores(file, fileSystem); }), std::make_pair(c.failure, c.location));
        EXPECT_EQ(fileSystem.openCount(), 0u);
        EXPECT_EQ(loadScores(file, fileSystem), exampleTables());
    }
}

// A folder we may not write (the new file cannot be made there) holding a file we may: the file is
// written over where it stands, the same file, with nothing beside it.
TEST_F(ScoreFileOnDisk, AFolderWeMayNotWriteIsSavedInPlace) {
    writeBytes(file, std::string(1000, 'x') + "\r\n");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    for (int error : {EACCES, EPERM}) {
        FaultyFileSystem fileSystem({Call::Open, 1, error});
        saveScores(otherTables(), file, fileSystem);
        EXPECT_EQ(readBytes(file), formatScores(otherTables()));
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
        EXPECT_EQ(fileSystem.openCount(), 0u);
    }
    // Not where the file is missing, nor for a file we may not write, nor for another failure.
    const std::vector<FaultCase> refused = {
        {"no file yet", {Call::Open, 1, EACCES}, code::AccessDenied, location::CreateScoreFile},
        {"a read-only medium", {Call::Open, 1, EROFS}, code::WriteProtected, location::CreateScoreFile},
        {"a failing write in place", {Call::Write, 3, EIO}, code::DataError, location::WriteScore},
        {"a failing flush in place", {Call::Fsync, 1, ENOSPC}, code::DiskFull, location::CloseAfterWriting},
    };
    for (const FaultCase& c : refused) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        if (c.what != std::string("no file yet")) writeBytes(file, exampleFile());
        // The in-place cases: the new file is refused first, then the fault of the case.
        struct InPlace : FaultyFileSystem {
            using FaultyFileSystem::FaultyFileSystem;
            bool refuseNew = true;
            int open(const std::string& path, int flags, mode_t mode) override {
                if ((flags & O_CREAT) && refuseNew) {
                    errno = EACCES;
                    return -1;
                }
                return FaultyFileSystem::open(path, flags, mode);
            }
        } fileSystem(c.fault);
        fileSystem.refuseNew = c.fault.call != Call::Open;
        EXPECT_EQ(failureOf([&] { saveScores(otherTables(), file, fileSystem); }),
                  std::make_pair(c.failure, c.location));
        EXPECT_EQ(fileSystem.openCount(), 0u);
    }
}

// ---- a save while other games save ----

// What an entry of another game does to the tables: BOB's 300 at the top of table 2.
void enterBob(ScoreTables& tables) {
    tables.SaveYear = 2004;
    tables.tables[1][1] = tables.tables[1][0];
    tables.tables[1][0] = {"BOB (2004)", 300};
}

TEST_F(ScoreFileOnDisk, AnUpdateIsMadeOnTheTablesAsTheFileHoldsThemAtTheSave) {
    // Unchanged since the load: exactly the bytes of a plain save of the updated tables.
    writeBytes(file, exampleFile());
    ScoreTables expected = exampleTables();
    enterBob(expected);
    EXPECT_EQ(saveUpdatedScores(exampleTables(), enterBob, file), expected);
    EXPECT_EQ(readBytes(file), formatScores(expected));

    // Another game saved meanwhile: its entry stays, and the tables returned are those saved.
    writeBytes(file, formatScores(otherTables()));
    ScoreTables both = otherTables();
    enterBob(both);
    EXPECT_EQ(saveUpdatedScores(exampleTables(), enterBob, file), both);
    EXPECT_EQ(readBytes(file), formatScores(both));

    // The file is gone: the update is made on the game's own tables.
    std::filesystem::remove(file);
    EXPECT_EQ(saveUpdatedScores(exampleTables(), enterBob, file), expected);
    EXPECT_EQ(readBytes(file), formatScores(expected));
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
}

// Something that is no score file took the file's place since the game loaded it: it is left as it
// is, and the save fails as reading it did. Through a link of the player's too.
TEST_F(ScoreFileOnDisk, AFileThatIsNoScoreFileAtTheSaveIsNotReplaced) {
    const std::vector<std::tuple<const char*, std::string, int, int>> cases = {
        {"a file cut short", "cut short\r\n", code::FileEnded, location::ReadScore},
        {"a file of other bytes", "#!/bin/sh\nexit 0\n", code::FileEnded, location::ReadScore},
        {"an empty file", "", code::FileEnded, location::OpenScoreFile},
        {"a name of two megabytes", " 2003 \r\n" + std::string(2 << 20, 'x'), code::OutOfMemory,
         location::ReadName},
    };
    std::filesystem::create_directory(dir / "elsewhere");
    const std::filesystem::path target = dir / "elsewhere" / "notes";
    for (const bool linked : {false, true}) {
        for (const auto& [what, bytes, failure, location] : cases) {
            SCOPED_TRACE(std::string(what) + (linked ? ", through a link" : ""));
            std::filesystem::remove(file);
            writeBytes(linked ? target : file, bytes);
            if (linked) std::filesystem::create_symlink(target, file);
            FaultyFileSystem fileSystem;
            EXPECT_EQ(failureOf([&] { saveUpdatedScores(exampleTables(), enterBob, file, fileSystem); }),
                      std::make_pair(failure, location));
            EXPECT_EQ(readBytes(linked ? target : file), bytes);
            EXPECT_EQ(std::filesystem::is_symlink(file), linked);
            EXPECT_EQ(dir.listing(), "ZIGZO4.HST\nelsewhere\n");
            EXPECT_EQ(fileSystem.openCount(), 0u);
        }
    }
    // Nor a FIFO: refused at once, without waiting for a writer.
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    EXPECT_EQ(failureOf([&] { saveUpdatedScores(exampleTables(), enterBob, file); }),
              std::make_pair(code::AccessDenied, location::OpenScoreFile));
    EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);
}

// A game that saves while another holds the lock waits for it, then reads what that one saved.
TEST_F(ScoreFileOnDisk, ASaveWaitsForTheLockOfAnotherSave) {
    writeBytes(file, exampleFile());
    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writeBytes(file, formatScores(otherTables()));
        close(folder); // the lock goes with the descriptor, as with a process that ends
    });
    const ScoreTables saved = saveUpdatedScores(exampleTables(), enterBob, file);
    other.join();
    ScoreTables both = otherTables();
    enterBob(both);
    EXPECT_EQ(saved, both);
    EXPECT_EQ(readBytes(file), formatScores(both));
}

// Unfinished new files of killed saves go with the next save; nothing else of a like name does.
TEST_F(ScoreFileOnDisk, ASaveRemovesTheLeftoversOfKilledSaves) {
    writeBytes(file, exampleFile());
    writeBytes(dir / ".ZIGZO4.HST.a1b2c3d4", "half a file");
    writeBytes(dir / ".ZIGZO4.HST.zzzzzzzz", "");
    std::filesystem::create_directory(dir / ".ZIGZO4.HST.aaaaaaaa");
    std::filesystem::create_symlink("ZIGZO4.HST", dir / ".ZIGZO4.HST.bbbbbbbb");
    for (const char* other : {".ZIGZO4.HST.lock", ".ZIGZO4.HST.ABCDEFGH", ".ZIGZO4.HST.abcdefghi",
                              "ZIGZO4.HST.abcdefgh", ".OTHER.HST.abcdefgh"})
        writeBytes(dir / other, "not ours");
    saveUpdatedScores(exampleTables(), enterBob, file);
    EXPECT_EQ(dir.listing(),
              ".OTHER.HST.abcdefgh\n.ZIGZO4.HST.ABCDEFGH\n.ZIGZO4.HST.aaaaaaaa\n.ZIGZO4.HST.abcdefghi\n"
              ".ZIGZO4.HST.bbbbbbbb\n.ZIGZO4.HST.lock\nZIGZO4.HST\nZIGZO4.HST.abcdefgh\n");
}

// The real file system, but the player and the owners of links are as a case sets them.
class UsersFileSystem : public FaultyFileSystem {
  public:
    UsersFileSystem(uid_t player, std::map<std::string, uid_t> linkOwners)
        : player_(player), linkOwners_(std::move(linkOwners)) {}
    int lstat(const std::string& path, struct stat& result) override {
        const int status = FaultyFileSystem::lstat(path, result);
        const auto owner = linkOwners_.find(std::filesystem::path(path).filename().string());
        if (status == 0 && S_ISLNK(result.st_mode) && owner != linkOwners_.end())
            result.st_uid = owner->second;
        return status;
    }
    uid_t effectiveUser() override { return player_; }

  private:
    uid_t player_;
    std::map<std::string, uid_t> linkOwners_;
};

// Another user of a shared scores folder puts a link of theirs in the file's place, to a file of the
// player's: the save follows only a link of the player's or root's, every link of a chain.
TEST_F(ScoreFileOnDisk, ALinkIsFollowedOnlyWhenThePlayerOrRootOwnsIt) {
    constexpr uid_t Player = 1000, Other = 1001, Root = 0;
    const std::vector<std::tuple<const char*, uid_t, uid_t, uid_t, bool>> cases = {
        // the player, the owner of the link in the folder, the owner of the link it leads to, followed
        {"the player's link", Player, Player, Player, true},
        {"root's link", Player, Root, Player, true},
        {"root's link, root playing", Root, Root, Root, true},
        {"another user's link", Player, Other, Player, false},
        {"another user's link, root playing", Root, Other, Root, false},
        {"the player's link to another user's link", Player, Player, Other, false},
        {"another user's link to the player's link", Player, Other, Player, false},
    };
    std::filesystem::create_directory(dir / "mine");
    const std::filesystem::path mine = dir / "mine" / "letter";
    std::filesystem::create_symlink(mine, dir / "mine" / "link");
    for (const auto& [what, player, first, second, followed] : cases) {
        SCOPED_TRACE(what);
        std::filesystem::remove(file);
        writeBytes(mine, exampleFile());
        std::filesystem::create_symlink(dir / "mine" / "link", file);
        UsersFileSystem fileSystem(player, {{ScoreFile, first}, {"link", second}});
        for (const bool updated : {false, true}) {
            const auto save = [&] {
                if (updated)
                    saveUpdatedScores(exampleTables(), enterBob, file, fileSystem);
                else
                    saveScores(otherTables(), file, fileSystem);
            };
            if (followed) {
                EXPECT_EQ(failureOf(save), std::make_pair(0, 0));
                EXPECT_NE(readBytes(mine), exampleFile());
                writeBytes(mine, exampleFile());
            } else {
                EXPECT_EQ(failureOf(save), std::make_pair(code::AccessDenied, location::CreateScoreFile));
                EXPECT_EQ(readBytes(mine), exampleFile());
            }
            EXPECT_TRUE(std::filesystem::is_symlink(file));
            EXPECT_EQ(dir.listing(), "ZIGZO4.HST\nmine\n");
            EXPECT_EQ(fileSystem.openCount(), 0u);
        }
    }
}

} // namespace
} // namespace zigzo
