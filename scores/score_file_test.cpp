#include "scores/score_file.h"

#include "console/failure.h"
#include "scores/sample_files.h"
#include "scores/scratch_dir.h"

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

using testing::emptyLinesFile;
using testing::exampleFile;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

// The lines of a file, each ended by CR LF.
std::string fileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::vector<std::string> exampleLines() {
    std::vector<std::string> lines = {" 2003 ", "ANN (2003)", " 145 "};
    for (int rank = 2; rank <= 6; ++rank) lines.insert(lines.end(), {"Tippo Zigzo (2003)", " 20 "});
    for (int rank = 1; rank <= 6; ++rank) lines.insert(lines.end(), {"Mr. Grey (2003)", " 20 "});
    return lines;
}

// The example's lines with line `number` (from 1) replaced.
std::string exampleWith(int number, const std::string& line) {
    auto lines = exampleLines();
    lines[static_cast<size_t>(number - 1)] = line;
    return fileOf(lines);
}

ScoreTables defaultTables() {
    ScoreTables tables;
    for (int t = 0; t < TableCount; ++t) tables.tables[static_cast<size_t>(t)].fill(defaultEntry(t + 1));
    return tables;
}

ScoreTables exampleTables() {
    ScoreTables tables = defaultTables();
    tables.SaveYear = 2003;
    tables.tables[0][0] = {"ANN (2003)", 145};
    return tables;
}

ScoreTables otherTables() {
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

// ---- the bytes of the file ----

TEST(ScoreFile, ExampleTablesWriteTheExampleBytes) {
    const std::string bytes = formatScores(exampleTables());
    EXPECT_EQ(bytes.size(), 295u);
    EXPECT_EQ(bytes, exampleFile());
    EXPECT_EQ(parseScores(bytes), exampleTables());
}

TEST(ScoreFile, NamesTheFileCannotHoldAreWrittenWithSpaces) {
    ScoreTables tables = defaultTables();
    const std::vector<std::pair<Text, Text>> names = {
        {"A,B", "A B"},       {"C\rD", "C D"},     {"E\nF", "E F"}, {"G\x1aH", "G H"},
        {"\"Q\"", " Q\""},    {"  \"R", "   R"},   {"S\"T", "S\"T"}, {" \" \"\"U", "     U"},
    };
    for (size_t i = 0; i < names.size(); ++i) tables.tables[i / 6][i % 6] = {names[i].first, 100};

    const std::string bytes = formatScores(tables);
    size_t lineEnds = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lineEnds;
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
    EXPECT_EQ(read.tables[1][5], defaultEntry(2));
}

struct Expected {
    size_t table;  // 0 or 1
    size_t rank;   // 0 to 5
    ScoreEntry entry;
};

struct ParseCase {
    const char* what;
    std::string bytes;
    int failure;  // 0: the file loads
    int location;
    float saveYear;
    std::vector<Expected> entries;
};

TEST(ScoreFile, ReaderRulesAndDamagedFiles) {
    const ScoreEntry levels = defaultEntry(1);
    const ScoreEntry classic = defaultEntry(2);
    const std::string example = exampleFile();
    const std::vector<ParseCase> cases = {
        {"25 empty lines", emptyLinesFile(), 0, 0, 0, {{0, 0, levels}, {0, 5, levels}, {1, 0, classic}, {1, 5, classic}}},
        {"the example", example, 0, 0, 2003, {{0, 0, {"ANN (2003)", 145}}, {0, 1, levels}, {1, 5, classic}}},
        {"empty file", "", code::FileEnded, location::OpenScoreFile, 0, {}},
        {"only spaces", "    ", code::FileEnded, location::OpenScoreFile, 0, {}},
        {"a missing name", fileOf({" 2003 "}), code::FileEnded, location::ReadName, 0, {}},
        {"24 items", example.substr(0, example.size() - 6), code::FileEnded, location::ReadScore, 0, {}},
        {"no line end after the last item", example.substr(0, example.size() - 2), 0, 0, 2003,
         {{1, 5, classic}}},
        // "X" is read as rank 1's score and "(2003)" as rank 2's name.
        {"a comma in a name reads out of step", exampleWith(2, "ANN, X (2003)"), 0, 0, 2003,
         {{0, 0, levels}, {0, 1, {"(2003)", 145}}, {0, 2, levels}}},
        {"leading spaces of a name", exampleWith(2, "   ANN (2003)"), 0, 0, 2003, {{0, 0, {"ANN (2003)", 145}}}},
        {"a quoted name keeps its comma", exampleWith(2, "  \"A,B\"  "), 0, 0, 2003, {{0, 0, {"A,B", 145}}}},
        {"text after a closing quote starts the next item", exampleWith(2, "\"AB\"CD"), 0, 0, 2003,
         {{0, 0, levels}}},
        {"tabs and line feeds are dropped", exampleWith(2, "A\tN\nN"), 0, 0, 2003,
         {{0, 0, {"ANN", 145}}}},
        {"a score written as text", exampleWith(3, "lots"), 0, 0, 2003, {{0, 0, levels}}},
        {"a score of 19", exampleWith(3, " 19 "), 0, 0, 2003, {{0, 0, levels}}},
        {"a score of 20", exampleWith(3, " 20 "), 0, 0, 2003, {{0, 0, {"ANN (2003)", 20}}}},
        {"a negative score", exampleWith(3, " -145 "), 0, 0, 2003, {{0, 0, levels}}},
        {"a score with a fraction and exponent", exampleWith(3, "1.45E2xyz"), 0, 0, 2003,
         {{0, 0, {"ANN (2003)", 145}}}},
        {"a score in another base", exampleWith(3, "&H91"), 0, 0, 2003, {{0, 0, levels}}},
        {"a tab inside a number", exampleWith(3, " 1\t45 "), 0, 0, 2003, {{0, 0, {"ANN (2003)", 145}}}},
        {"a number is cut at 255 bytes", exampleWith(1, std::string(250, '0') + "200399"), 0, 0, 20039,
         {{0, 0, levels}}},
        {"byte 26 at the start of a name", exampleWith(10, "\x1a" "Tippo"), code::FileEnded, location::ReadName, 0,
         {}},
        {"byte 26 inside a name", exampleWith(2, "AN\x1aN"), code::FileEnded, location::ReadScore, 0, {}},
        {"byte 26 inside a score", exampleWith(3, " 1\x1a" "45"), code::FileEnded, location::ReadName, 0, {}},
        {"trailing garbage is ignored", example + "garbage,\"x\r\n\x1a junk", 0, 0, 2003,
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
        ASSERT_NO_THROW(tables = parseScores(c.bytes));
        EXPECT_EQ(tables.SaveYear, c.saveYear);
        for (const Expected& e : c.entries) {
            const ScoreEntry& got = tables.tables[e.table][e.rank];
            EXPECT_EQ(got, e.entry) << "table " << e.table + 1 << " rank " << e.rank + 1;
        }
        for (const auto& table : tables.tables)
            for (const auto& entry : table) EXPECT_GE(entry.score, DefaultScore);
    }
}

// ---- the file ----

// The real file system, with one call made to fail, and a count of the descriptors left open.
class FaultyFileSystem : public PosixFileSystem {
public:
    enum class Call { Open, Read, Write, Fsync, Close, Rename, Lstat, Stat, Access };
    enum class Kind { Fail, Short, Zero };
    struct Fault {
        Call call = Call::Open;
        int occurrence = 0;  // 1 for the first call of that kind; 0 for none
        int error = 0;       // errno of a Fail, or of the write after a Short (0: that write succeeds)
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
    int fsync(int fd) override { return hit(Call::Fsync) ? failWith(fault_.error) : PosixFileSystem::fsync(fd); }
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
    EXPECT_EQ(failureOf([&] { loadScores(file); }), std::make_pair(code::FileMissing, location::OpenScoreFile));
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

TEST_F(ScoreFileOnDisk, ABackendsFileSystemServesTheLoadsAndSavesGivenNone) {
    writeBytes(file, emptyLinesFile());
    FaultyFileSystem refusing({Call::Rename, 1, ENOSPC});
    useFileSystem(&refusing);
    const auto failure = failureOf([&] { saveScores(otherTables(), file); });
    EXPECT_EQ(loadScores(file), defaultTables());
    useFileSystem(nullptr);
    EXPECT_EQ(failure, std::make_pair(code::DiskFull, location::CloseAfterWriting));
    saveScores(otherTables(), file);  // the real one again
    EXPECT_EQ(loadScores(file), otherTables());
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
    EXPECT_EQ(failureOf([&] { loadScores(file, fileSystem); }), std::make_pair(code::FileEnded, location::ReadScore));
    EXPECT_EQ(fileSystem.openCount(), 0u);
    writeBytes(file, example);
    EXPECT_EQ(loadScores(file, fileSystem), exampleTables());
}

TEST_F(ScoreFileOnDisk, AFolderWhereTheFileShouldBe) {
    std::filesystem::create_directory(file);
    EXPECT_EQ(failureOf([&] { loadScores(file); }), std::make_pair(code::AccessDenied, location::OpenScoreFile));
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
        {"a link to a FIFO", [&] {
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
        bytes.resize(bytes.size() - 3);  // " \r\n" after the last 20
        bytes.insert(5, total - bytes.size(), ' ');
        return bytes;
    };
    const std::string example = exampleFile();
    const std::string pastLimit(ReadLimit, 'x');
    const std::vector<ParseCase> cases = {
        {"the tables, then a long tail", example + pastLimit, 0, 0, 2003, {}},
        {"the last score ends at the limit", padded(ReadLimit), 0, 0, 2003, {}},
        {"the last score runs past the limit", padded(ReadLimit + 1), code::OutOfMemory, location::ReadScore, 0, {}},
        {"the first name runs past the limit", exampleWith(2, pastLimit), code::OutOfMemory, location::ReadName, 0, {}},
        {"a quote open past the limit", exampleWith(2, "\"" + pastLimit), code::OutOfMemory, location::ReadName, 0,
         {}},
        {"spaces past the limit before the last score", example.substr(0, example.size() - 6) + std::string(ReadLimit, ' '),
         code::OutOfMemory, location::ReadScore, 0, {}},
        {"an end mark inside the limit", exampleWith(10, "\x1a") + pastLimit, code::FileEnded, location::ReadName, 0,
         {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.bytes);
        FaultyFileSystem fileSystem;
        if (c.failure == 0) {
            EXPECT_EQ(loadScores(file, fileSystem), exampleTables());
        } else {
            EXPECT_EQ(failureOf([&] { loadScores(file, fileSystem); }), std::make_pair(c.failure, c.location));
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
    EXPECT_EQ(failureOf([&] { loadScores(file); }), std::make_pair(code::FileMissing, location::OpenScoreFile));
    saveScores(exampleTables(), file);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(readBytes(dir / "real.hst"), exampleFile());
}

TEST_F(ScoreFileOnDisk, ALinkToItselfIsAMissingPath) {
    std::filesystem::create_symlink(ScoreFile, file);
    EXPECT_EQ(failureOf([&] { loadScores(file); }), std::make_pair(code::PathMissing, location::OpenScoreFile));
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

    // The file cannot be read again: the update is made on the game's own tables.
    for (const std::string& damaged : {std::string(), std::string("cut short\r\n")}) {
        std::filesystem::remove(file);
        if (!damaged.empty()) writeBytes(file, damaged);
        EXPECT_EQ(saveUpdatedScores(exampleTables(), enterBob, file), expected);
        EXPECT_EQ(readBytes(file), formatScores(expected));
    }
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\n");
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

TEST(ScoreFile, ErrnoMapping) {
    const std::vector<std::tuple<int, bool, int>> cases = {
        {ENOENT, true, code::FileMissing},   {ENOENT, false, code::PathMissing}, {ENOTDIR, true, code::PathMissing},
        {EACCES, false, code::AccessDenied}, {EPERM, false, code::AccessDenied}, {EISDIR, true, code::AccessDenied},
        {EROFS, false, code::WriteProtected}, {ENOSPC, false, code::DiskFull},  {EFBIG, false, code::DiskFull},
        {EDQUOT, false, code::DiskFull},     {EMFILE, true, code::TooManyFiles}, {EIO, true, code::DataError},
        {EXDEV, false, code::DeviceFailure},
    };
    for (const auto& [error, reading, expected] : cases)
        EXPECT_EQ(failureCodeOfErrno(error, reading), expected) << "errno " << error << (reading ? " reading" : " writing");
}

} // namespace
} // namespace zigzo
