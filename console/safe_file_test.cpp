// The safe write and the bounded read on real folders: links of the player's and of others, folders
// others may write, FIFOs, devices and folders where a file should be, and the system's calls failing
// one at a time. "Another user" is a real one where the test may make files of nobody's (as root),
// otherwise the player is pretended to be someone else, which makes the test's own files another's.

#include "console/safe_file.h"

#include "testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

constexpr uid_t Nobody = 65534;

// The real calls, with a pretended player and one call that fails.
class TestFileSystem : public PosixFileSystem {
  public:
    // Each override asks fails() about its own value. None belongs to no override, so by default
    // every call goes through to the real system.
    enum class Call { None, Open, Write, Fsync, Close, Rename, Read };

    std::optional<uid_t> player;
    Call failing = Call::None;
    int failure = 0;
    int opened = 0;

    uid_t effectiveUser() override { return player ? *player : PosixFileSystem::effectiveUser(); }
    int open(const std::string& path, int flags, mode_t mode) override {
        ++opened;
        return fails(Call::Open) ? -1 : PosixFileSystem::open(path, flags, mode);
    }
    ssize_t write(int fd, const char* data, size_t size) override {
        return fails(Call::Write) ? -1 : PosixFileSystem::write(fd, data, size);
    }
    ssize_t read(int fd, char* buffer, size_t size) override {
        return fails(Call::Read) ? -1 : PosixFileSystem::read(fd, buffer, size);
    }
    int fsync(int fd) override { return fails(Call::Fsync) ? -1 : PosixFileSystem::fsync(fd); }
    int close(int fd) override {
        // The real close comes first even when a failure is to be told: the descriptor is not
        // leaked, and the errno that fails() sets is not overwritten by the real call.
        const int result = PosixFileSystem::close(fd);
        return fails(Call::Close) ? -1 : result;
    }
    int rename(const std::string& from, const std::string& to) override {
        return fails(Call::Rename) ? -1 : PosixFileSystem::rename(from, to);
    }

  private:
    // Holds for every use of the chosen call, not just the first, until failing is changed. errno
    // is set here because the overrides return only -1, as the system's calls do, and the reason
    // travels in errno.
    bool fails(Call call) {
        if (call != failing) return false;
        errno = failure;
        return true;
    }
};

// Makes `path` (a file, a link or a folder, not followed) another user's: nobody's where we may
// change owners, else the player becomes someone the test is not. False when neither can be done.
bool makeOthers(const fs::path& path, TestFileSystem& fileSystem) {
    // lchown changes the link itself, not what it points to. With chown, the case of another
    // user's link would give away the file "mine" and leave the link the player's.
    if (::geteuid() == 0) return ::lchown(path.c_str(), Nobody, Nobody) == 0;
    // Nothing on disk changes here: the user id that the code under test asks for is one higher
    // than the real one, so whatever the test has made stops being the player's.
    fileSystem.player = ::geteuid() + 1;
    return true;
}

std::string listing(const ScratchDir& dir) {
    return dir.listing();
}

// What a write to `at` finds around it, made in a fresh folder: `setUp` makes it, `check` looks at
// what the write left.
struct WriteCase {
    const char* name;
    std::function<bool(ScratchDir&, TestFileSystem&)> setUp; // false: cannot be made here, skipped
    std::string at;                                          // the path written, in the folder
    int expected;
    std::function<void(ScratchDir&)> check;
};

// Each case checks the returned code and also what is left on disk, since a write may refuse with
// the right code and still have touched a target or left a new file behind.
TEST(SafeFile, WritesByTheLinksAndFoldersRules) {
    const std::vector<WriteCase> cases = {
        {"a new file", [](ScratchDir&, TestFileSystem&) { return true; }, "f", 0,
         [](ScratchDir& dir) {
             EXPECT_EQ(readBytes(dir / "f"), "new");
             EXPECT_EQ(listing(dir), "f\n");
         }},
        {"an old file, its mode kept",
         [](ScratchDir& dir, TestFileSystem&) {
             // Longer than the new bytes: writing over it in place without cutting it would leave
             // "new bytes, longer", which the check would catch. The mode 0640 differs from the
             // 0644 the loop passes, so a kept mode can be told from a newly given one.
             writeBytes(dir / "f", "old bytes, longer");
             return ::chmod((dir / "f").c_str(), 0640) == 0;
         },
         "f", 0,
         [](ScratchDir& dir) {
             EXPECT_EQ(readBytes(dir / "f"), "new");
             EXPECT_EQ(fs::status(dir / "f").permissions(), fs::perms(0640));
             EXPECT_EQ(listing(dir), "f\n");
         }},
        {"the player's link: its target replaced, the link kept",
         [](ScratchDir& dir, TestFileSystem&) {
             fs::create_directory(dir / "sub");
             writeBytes(dir / "sub" / "real", "old");
             // The link's text is relative, so it has to be resolved from the folder the link is
             // in, not from the process's working folder.
             fs::create_symlink("sub/real", dir / "f");
             return true;
         },
         "f", 0,
         [](ScratchDir& dir) {
             EXPECT_TRUE(fs::is_symlink(dir / "f"));
             EXPECT_EQ(readBytes(dir / "sub" / "real"), "new");
         }},
        {"a chain of the player's links to a file not there yet",
         [](ScratchDir& dir, TestFileSystem&) {
             // f leads to b by a relative text and b to c by the path the scratch folder gives, so
             // both are followed in one chain. c does not exist, and the write creates it.
             fs::create_symlink("b", dir / "f");
             fs::create_symlink(dir / "c", dir / "b");
             return true;
         },
         "f", 0, [](ScratchDir& dir) { EXPECT_EQ(readBytes(dir / "c"), "new"); }},
        {"another user's link to a file of the player's",
         [](ScratchDir& dir, TestFileSystem& fileSystem) {
             // As root only the link changes hands and this file stays the player's, so the
             // refusal comes from who owns the link, not from the file it leads to.
             writeBytes(dir / "mine", "mine");
             fs::create_symlink("mine", dir / "f");
             return makeOthers(dir / "f", fileSystem);
         },
         "f", EACCES,
         [](ScratchDir& dir) {
             EXPECT_EQ(readBytes(dir / "mine"), "mine");
             EXPECT_EQ(listing(dir), "f\nmine\n");
         }},
        {"a loop of links",
         [](ScratchDir& dir, TestFileSystem&) {
             fs::create_symlink("g", dir / "f");
             fs::create_symlink("f", dir / "g");
             return true;
         },
         "f", ELOOP, [](ScratchDir& dir) { EXPECT_EQ(listing(dir), "f\ng\n"); }},
        {"a folder in the file's place",
         [](ScratchDir& dir, TestFileSystem&) { return fs::create_directory(dir / "f"); }, "f", EISDIR,
         [](ScratchDir& dir) { EXPECT_TRUE(fs::is_directory(dir / "f")); }},
        {"a FIFO in the file's place",
         [](ScratchDir& dir, TestFileSystem&) { return ::mkfifo((dir / "f").c_str(), 0600) == 0; }, "f",
         NotARegularFile, [](ScratchDir& dir) { EXPECT_TRUE(fs::is_fifo(dir / "f")); }},
        {"a missing folder", [](ScratchDir&, TestFileSystem&) { return true; }, "none/f", ENOENT,
         [](ScratchDir& dir) { EXPECT_EQ(listing(dir), ""); }},
        {"another user's folder that others may write",
         [](ScratchDir& dir, TestFileSystem& fileSystem) {
             fs::create_directory(dir / "open");
             return ::chmod((dir / "open").c_str(), 0777) == 0 && makeOthers(dir / "open", fileSystem);
         },
         "open/f", FolderOpenToOthers, [](ScratchDir& dir) { EXPECT_TRUE(fs::is_empty(dir / "open")); }},
        {"another user's folder that only the group may write",
         [](ScratchDir& dir, TestFileSystem& fileSystem) {
             fs::create_directory(dir / "open");
             // 0775 gives the write bit to the group but not to the rest of the world, so this
             // case fails if only the bit for others is looked at.
             return ::chmod((dir / "open").c_str(), 0775) == 0 && makeOthers(dir / "open", fileSystem);
         },
         "open/f", FolderOpenToOthers, [](ScratchDir& dir) { EXPECT_TRUE(fs::is_empty(dir / "open")); }},
        {"another user's sticky folder that others may write",
         [](ScratchDir& dir, TestFileSystem& fileSystem) {
             fs::create_directory(dir / "shared");
             // 01777 is the mode of a shared folder such as /tmp. The sticky bit lets only an
             // entry's owner, the folder's owner or root rename or remove it, so other users
             // cannot swap the player's file, and the write is let through.
             return ::chmod((dir / "shared").c_str(), 01777) == 0 && makeOthers(dir / "shared", fileSystem);
         },
         "shared/f", 0, [](ScratchDir& dir) { EXPECT_EQ(readBytes(dir / "shared" / "f"), "new"); }},
        {"the player's own folder that others may write",
         [](ScratchDir& dir, TestFileSystem&) {
             fs::create_directory(dir / "mine");
             // The same 0777 as the refused folder, but the player owns this one, as makeOthers is
             // not called: the owner decides, not the mode alone.
             return ::chmod((dir / "mine").c_str(), 0777) == 0;
         },
         "mine/f", 0, [](ScratchDir& dir) { EXPECT_EQ(readBytes(dir / "mine" / "f"), "new"); }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        TestFileSystem fileSystem;
        if (!c.setUp(dir, fileSystem)) {
            ADD_FAILURE() << "could not set the case up";
            continue;
        }
        EXPECT_EQ(writeFileSafely(dir / c.at, "new", 0644, fileSystem), c.expected);
        c.check(dir);
    }
}

TEST(SafeFile, AFailingCallLeavesTheOldFileAndNothingBesideIt) {
    using Call = TestFileSystem::Call;
    // Write appears with two errors, so the code returned has to be the one the call gave and not
    // one fixed for the step.
    const std::vector<std::pair<Call, int>> cases = {
        {Call::Open, EMFILE}, {Call::Write, ENOSPC}, {Call::Write, EFBIG},
        {Call::Fsync, EIO},   {Call::Close, EIO},    {Call::Rename, EXDEV},
    };
    for (const auto& [call, error] : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(call)) + " " + fileErrorText(error));
        ScratchDir dir;
        writeBytes(dir / "f", "old");
        TestFileSystem fileSystem;
        fileSystem.failing = call;
        fileSystem.failure = error;
        EXPECT_EQ(writeFileSafely(dir / "f", "new", 0644, fileSystem), error);
        EXPECT_EQ(readBytes(dir / "f"), "old");
        EXPECT_EQ(listing(dir), "f\n");
    }
}

TEST(SafeFile, NewFilesBesideOneTargetNeverShareANameAndAreKnownAsLeftovers) {
    ScratchDir dir;
    // The pointers keep all the new files alive together until clear(), so twenty names are taken
    // on disk at the same time.
    std::vector<std::unique_ptr<TempFile>> files;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        files.push_back(std::make_unique<TempFile>(dir / "last.zigzo", 0600));
        ASSERT_GE(files.back()->fd(), 0);
        const std::string name = fs::path(files.back()->path()).filename().string();
        EXPECT_TRUE(isTempFileName(name, dir / "last.zigzo")) << name;
        // "last.zig" is the start of "last.zigzo", so a check that compared only the beginning of
        // the name would wrongly accept it.
        EXPECT_FALSE(isTempFileName(name, dir / "last.zig")) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
    // Near misses in turn: the target itself, no ending, seven characters, nine characters,
    // capitals, no leading dot and a four-letter ending. The name accepted below has the dot, the
    // target's name and eight lower-case letters or digits.
    for (const char* name : {"last.zigzo", ".last.zigzo.", ".last.zigzo.abcdefg", ".last.zigzo.abcdefgh1",
                             ".last.zigzo.ABCDEFGH", "last.zigzo.abcdefgh", ".last.zigzo.part"})
        EXPECT_FALSE(isTempFileName(name, "last.zigzo")) << name;
    EXPECT_TRUE(isTempFileName(".last.zigzo.a1b2c3d4", "last.zigzo"));
    files.clear(); // none placed: all removed
    EXPECT_EQ(listing(dir), "");
}

TEST(SafeFile, ATakenNameIsPassedOverForAnother) {
    // Whatever is at a name beside the target (a link of another user's, a file), O_EXCL and
    // O_NOFOLLOW fail on it and another name is drawn; after a hundred the new file is not made.
    ScratchDir dir;
    // With three names taken, three opens are refused and the fourth succeeds. With 1000 taken the
    // refusals outlast the tries, and the last EEXIST is what the file reports.
    for (const auto& [taken, opens, error] : {std::tuple{3, 4, 0}, std::tuple{1000, 100, EEXIST}}) {
        struct Taken : TestFileSystem {
            int left = 0;
            int open(const std::string& path, int flags, mode_t mode) override {
                if (left > 0) {
                    --left;
                    // Counted here because a refused try never reaches TestFileSystem::open, which
                    // counts the rest: three here and one there make the expected four.
                    ++opened;
                    errno = EEXIST;
                    return -1;
                }
                return TestFileSystem::open(path, flags, mode);
            }
        } fileSystem;
        fileSystem.left = taken;
        TempFile file(dir / "f", 0600, fileSystem);
        EXPECT_EQ(fileSystem.opened, opens);
        EXPECT_EQ(file.error(), error);
        EXPECT_EQ(file.fd() >= 0, error == 0);
    }
    EXPECT_EQ(listing(dir), "");
}

TEST(SafeFile, APlaceTakenIsNeverWrittenOverNorThrough) {
    ScratchDir dir;
    writeBytes(dir / "taken", "old");
    writeBytes(dir / "mine", "mine");
    fs::create_symlink("mine", dir / "linked");
    TempFile file(dir / "new", 0644);
    ASSERT_EQ(file.write("new"), 0);
    EXPECT_EQ(file.placeNew(dir / "taken"), EEXIST);
    // The link itself counts as something in the place, though it leads to a regular file;
    // following it would put the new bytes into "mine".
    EXPECT_EQ(file.placeNew(dir / "linked"), EEXIST);
    // The two refusals leave the new file as it was, so it can still be placed here with the bytes
    // written once above.
    EXPECT_EQ(file.placeNew(dir / "new"), 0);
    EXPECT_EQ(readBytes(dir / "taken"), "old");
    EXPECT_EQ(readBytes(dir / "mine"), "mine");
    EXPECT_EQ(readBytes(dir / "new"), "new");
    EXPECT_EQ(listing(dir), "linked\nmine\nnew\ntaken\n");
}

struct ReadCase {
    const char* name;
    std::function<fs::path(ScratchDir&)> make;
    int expected;
    // Compared even when an error is expected: a file past the bound still gives back its first
    // bytes.
    std::string bytes;
};

TEST(SafeFile, ReadsRegularFilesWithinTheBoundOnly) {
    constexpr size_t Limit = 10;
    const std::vector<ReadCase> cases = {
        {"a small file",
         [](ScratchDir& dir) {
             writeBytes(dir / "f", "abc");
             return dir / "f";
         },
         0, "abc"},
        {"an empty file",
         [](ScratchDir& dir) {
             writeBytes(dir / "f", "");
             return dir / "f";
         },
         0, ""},
        {"exactly the bound",
         [](ScratchDir& dir) {
             // Ten bytes against a limit of ten: the bound itself is allowed, and only the
             // eleventh byte in the next case turns the result into FileTooLarge.
             writeBytes(dir / "f", "0123456789");
             return dir / "f";
         },
         0, "0123456789"},
        {"one byte past the bound",
         [](ScratchDir& dir) {
             writeBytes(dir / "f", "0123456789x");
             return dir / "f";
         },
         FileTooLarge, "0123456789"},
        {"a large file",
         [](ScratchDir& dir) {
             writeBytes(dir / "f", std::string(100000, 'z'));
             return dir / "f";
         },
         FileTooLarge, std::string(Limit, 'z')},
        {"a link to a file",
         [](ScratchDir& dir) {
             writeBytes(dir / "f", "abc");
             fs::create_symlink("f", dir / "l");
             return dir / "l";
         },
         0, "abc"},
        {"a FIFO without a writer",
         [](ScratchDir& dir) {
             ::mkfifo((dir / "p").c_str(), 0600);
             // A plain open for reading waits until a writer comes, and none does here, so a
             // blocking open would hang the test.
             return dir / "p";
         },
         NotARegularFile, ""},
        {"a device without end", [](ScratchDir&) { return fs::path("/dev/zero"); }, NotARegularFile, ""},
        {"a link to a device",
         [](ScratchDir& dir) {
             // The kind is judged after the link is followed, as this one leads to a source that
             // never ends.
             fs::create_symlink("/dev/zero", dir / "l");
             return dir / "l";
         },
         NotARegularFile, ""},
        {"a folder", [](ScratchDir& dir) { return dir.path(); }, NotARegularFile, ""},
        {"nothing there", [](ScratchDir& dir) { return dir / "none"; }, ENOENT, ""},
        {"a file under a file",
         [](ScratchDir& dir) {
             writeBytes(dir / "f", "abc");
             return dir / "f" / "g";
         },
         ENOTDIR, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const FileRead read = readRegularFile(c.make(dir), Limit);
        EXPECT_EQ(read.error, c.expected) << fileErrorText(read.error);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_FALSE(read.atClose);
    }
}

TEST(SafeFile, AFailingReadOrCloseIsTold) {
    using Call = TestFileSystem::Call;
    ScratchDir dir;
    writeBytes(dir / "f", "abc");
    // Both calls fail with the same EIO, so the error code cannot tell a failed read from a failed
    // close; atClose does.
    for (const auto& [call, atClose] : {std::pair{Call::Read, false}, std::pair{Call::Close, true}}) {
        TestFileSystem fileSystem;
        fileSystem.failing = call;
        fileSystem.failure = EIO;
        const FileRead read = readRegularFile(dir / "f", 10, fileSystem);
        EXPECT_EQ(read.error, EIO);
        EXPECT_EQ(read.atClose, atClose);
    }
}

TEST(SafeFile, AnUnreadableFileIsTheSystemsRefusal) {
    // Mode bits do not stop root, so the open would succeed and the expected EACCES would never
    // come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ScratchDir dir;
    writeBytes(dir / "f", "abc");
    ::chmod((dir / "f").c_str(), 0);
    EXPECT_EQ(readRegularFile(dir / "f", 10).error, EACCES);
}

// Errno values and the module's own codes share one int, so one function has to word both: the
// first two texts are the system's, the last three the module's own.
TEST(SafeFile, ErrorTexts) {
    EXPECT_EQ(fileErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(fileErrorText(ENOSPC), "No space left on device");
    EXPECT_EQ(fileErrorText(NotARegularFile), "not a regular file");
    EXPECT_EQ(fileErrorText(FileTooLarge), "too large");
    EXPECT_EQ(fileErrorText(FolderOpenToOthers), "in a folder of another user's that others may write in");
}

} // namespace
} // namespace zigzo
