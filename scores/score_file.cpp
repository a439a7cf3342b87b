#include "scores/score_file.h"

#include "console/failure.h"
#include "console/file_system.h"
#include "console/safe_file.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace zigzo {

namespace {

constexpr auto LockWait = std::chrono::seconds(2);
constexpr auto LockRetry = std::chrono::milliseconds(10);

[[noreturn]] void failWithError(int error, int location, bool reading) {
    throw Failure(failureCodeOfErrno(error, reading), location);
}

[[noreturn]] void failWithErrno(int location, bool reading) {
    failWithError(errno, location, reading);
}

// Writes all the bytes, going on after short writes; a write that writes nothing is a full disk.
void writeAll(FileSystem& fileSystem, int fd, const std::string& bytes, int location) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = fileSystem.write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            failWithErrno(location, false);
        }
        if (count == 0) throw Failure(code::DiskFull, location);
        done += static_cast<size_t>(count);
    }
}

// An open descriptor that is closed however the step ends.
class OpenFile {
  public:
    OpenFile(FileSystem& fileSystem, int fd) : fileSystem_(fileSystem), fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) fileSystem_.close(fd_);
    }

    int fd() const { return fd_; }

    // Closes now; a failing close is reported (the descriptor is gone either way).
    void close(int location, bool reading) {
        const int fd = fd_;
        fd_ = -1;
        if (fileSystem_.close(fd) != 0 && errno != EINTR) failWithErrno(location, reading);
    }

  private:
    FileSystem& fileSystem_;
    int fd_;
};

// A folder we may not write holding a file we may (a shared scores folder): the file is cut to
// nothing and written again where it stands, then flushed. Unlike the save through a new file this
// is not atomic: a crash or a power cut in the middle leaves the file cut short.
void writeInPlace(FileSystem& fileSystem, const std::vector<ScoreLine>& lines,
                  const std::filesystem::path& target) {
    const int fd =
        fileSystem.open(target.string(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) failWithErrno(location::CreateScoreFile, false);
    OpenFile open(fileSystem, fd);
    struct stat info {};
    if (fileSystem.fstat(fd, info) != 0) failWithErrno(location::CreateScoreFile, false);
    if (!S_ISREG(info.st_mode)) throw Failure(code::AccessDenied, location::CreateScoreFile);
    if (fileSystem.ftruncate(fd, 0) != 0) failWithErrno(location::CreateScoreFile, false);
    for (const ScoreLine& line : lines)
        writeAll(fileSystem, fd, line.bytes, line.location);
    if (fileSystem.fsync(fd) != 0) failWithErrno(location::CloseAfterWriting, false);
    open.close(location::CloseAfterWriting, false);
}

// An exclusive lock of the folder that holds the file, for one save. The folder and not the file:
// the save renames a new file over the old one, so two games would each lock a file of their own;
// nor a lock file beside it, which a folder we may not write (the in-place save) cannot hold. The
// kernel drops a flock with its last descriptor, so a game killed in its save never leaves a stale
// lock. Waits LockWait at most for another game's save; then (or where the folder cannot be opened
// or locked) held() is false and the save goes on without it, as saves always did.
class FolderLock {
  public:
    FolderLock(FileSystem& fileSystem, const std::filesystem::path& folder) : fileSystem_(fileSystem) {
        fd_ = fileSystem_.open(folder.empty() ? "." : folder.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + LockWait;
        for (;;) {
            if (fileSystem_.flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(LockRetry);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        if (fd_ >= 0) fileSystem_.close(fd_);
    }

    bool held() const { return held_; }

  private:
    FileSystem& fileSystem_;
    int fd_ = -1;
    bool held_ = false;
};

// The unfinished new files of earlier saves (a game killed in its save leaves one): regular files
// named as the save names them, and nothing else. Only called under the lock, when no other save can
// be writing one.
void removeLeftovers(FileSystem& fileSystem, const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    std::vector<std::string> names;
    if (fileSystem.folderNames(folder.empty() ? "." : folder.string(), names) != 0) return;
    for (const std::string& name : names) {
        if (!isTempFileName(name, target)) continue;
        const std::string path = (folder / name).string();
        struct stat info {};
        if (fileSystem.lstat(path, info) == 0 && S_ISREG(info.st_mode)) fileSystem.unlink(path);
    }
}

// The file a save replaces (safe_file.h: only links of the player's or root's are followed; another
// user's link in a shared folder refuses the save as access refused).
std::filesystem::path saveTarget(FileSystem& fileSystem, const std::filesystem::path& path) {
    std::filesystem::path target;
    if (const int error = resolveLinks(path, target, fileSystem))
        failWithError(error, location::CreateScoreFile, false);
    return target;
}

constexpr mode_t AnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// The file's bytes, for a load or a save's re-read.
StoredScores readScoreFile(const std::filesystem::path& file, FileSystem& fileSystem) {
    // A regular file only, and a FIFO without a writer cannot hold the open up (safe_file.h).
    FileRead read = readRegularFile(file, ReadLimit, fileSystem);
    switch (read.error) {
    case 0:
        return {std::move(read.bytes), true};
    case FileTooLarge:
        return {std::move(read.bytes), false};
    case NotARegularFile:
        throw Failure(code::AccessDenied, location::OpenScoreFile);
    case ENOENT:
        if (file.has_parent_path()) {
            struct stat info {};
            if (fileSystem.stat(file.parent_path().string(), info) != 0 &&
                (errno == ENOENT || errno == ENOTDIR))
                throw Failure(code::PathMissing, location::OpenScoreFile);
        }
        break;
    default:
        break;
    }
    failWithError(read.error, read.atClose ? location::CloseAfterReading : location::OpenScoreFile, true);
}

// Replaces the file's content with the lines (creating the file when it does not exist).
void writeScoreFile(const std::vector<ScoreLine>& lines, const std::filesystem::path& file,
                    FileSystem& fileSystem, mode_t newMode = 0644) {
    const std::filesystem::path target = saveTarget(fileSystem, file);

    struct stat old {};
    bool replacing = false;
    if (fileSystem.stat(target.string(), old) == 0) {
        // Refused even where the system would allow the write (the superuser), so that a file made
        // read-only keeps its scores.
        if (S_ISDIR(old.st_mode) || (old.st_mode & AnyWrite) == 0)
            throw Failure(code::AccessDenied, location::CreateScoreFile);
        if (fileSystem.accessWrite(target.string()) != 0) failWithErrno(location::CreateScoreFile, false);
        replacing = true;
    } else if (errno != ENOENT) {
        failWithErrno(location::CreateScoreFile, false);
    }

    TempFile temp(target, replacing ? (old.st_mode & 0777) : newMode, fileSystem);
    if (temp.fd() < 0) {
        if (replacing && (temp.error() == EACCES || temp.error() == EPERM)) {
            writeInPlace(fileSystem, lines, target);
            return;
        }
        throw Failure(failureCodeOfErrno(temp.error(), false), location::CreateScoreFile);
    }
    if (replacing) {
        // Best effort: the new file keeps the old one's owner and exact mode where we may set them.
        fileSystem.fchown(temp.fd(), old.st_uid, old.st_gid);
        fileSystem.fchmod(temp.fd(), old.st_mode & 07777);
    }
    for (const ScoreLine& line : lines)
        if (const int error = temp.write(line.bytes)) failWithError(error, line.location, false);
    if (const int error = temp.place(target)) failWithError(error, location::CloseAfterWriting, false);
}

} // namespace

StoredScores ScoreFileStore::load() {
    return readScoreFile(file_, fileSystem_);
}

void ScoreFileStore::save(const Update& update) {
    const std::filesystem::path target = saveTarget(fileSystem_, file_);
    const FolderLock lock(fileSystem_, target.parent_path());
    std::optional<StoredScores> now;
    if (lock.held()) {
        // A file gone since is made again; one that is there but cannot be read (someone put another
        // file in its place) is left as it is, and the save fails as its read did.
        try {
            now = readScoreFile(file_, fileSystem_);
        } catch (const Failure& failure) {
            if (failure.failureCode() != code::FileMissing) throw;
        }
        removeLeftovers(fileSystem_, target);
    }
    writeScoreFile(update(now), file_, fileSystem_, newMode_);
}

ScoreTables loadScores(const std::filesystem::path& file, FileSystem& fileSystem) {
    const StoredScores stored = readScoreFile(file, fileSystem);
    return parseScores(stored.bytes, stored.complete);
}

void saveScores(const ScoreTables& tables, const std::filesystem::path& file, FileSystem& fileSystem) {
    writeScoreFile(scoreLines(tables), file, fileSystem);
}

ScoreTables saveUpdatedScores(const ScoreTables& loaded, const std::function<void(ScoreTables&)>& update,
                              const std::filesystem::path& file, FileSystem& fileSystem) {
    ScoreFileStore store(file, fileSystem);
    return saveUpdatedScores(store, loaded, update);
}

} // namespace zigzo
