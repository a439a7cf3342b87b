/*
 * Replaces a file by building its new content under a temporary name in the same folder and then
 * renaming it into place, and reads a regular file back up to a size bound. writeFileSafely runs
 * the write in a fixed order: resolve the links, check the folder of the resolved target, inspect
 * what stands there, then fill and place a TempFile. TempFile owns both the descriptor and the
 * name on disk, so an early return after its creation cleans up through the destructor. System
 * calls go through the given FileSystem, and errno is picked up straight after the call that
 * failed.
 */
#include "console/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

namespace zigzo {

namespace {

namespace fs = std::filesystem;

constexpr int LinkHopLimit = 40;
constexpr int TempNameTries = 100;
constexpr char TempLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TempSuffixLength = 8;
constexpr size_t ReadChunk = 4096;

// A bare file name has an empty parent path, and stat on an empty string fails with ENOENT, so the
// working directory is spelled out as ".".
std::string folderName(const fs::path& folder) {
    return folder.empty() ? "." : folder.string();
}

// "." + the file's name + ".".
std::string tempPrefix(const fs::path& target) {
    // Appended piece by piece: GCC 12's -Wrestrict misreads "." + std::string in optimised builds.
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += '.';
    return prefix;
}

// The random letters of the names: seeded from the system's entropy once per process, so that
// programs started at the same moment draw different names.
std::string tempSuffix() {
    static std::mt19937 generator{std::random_device{}()};
    // The distribution includes both its ends. The array holds 36 characters and a closing NUL, so
    // sizeof is 37 and the last index drawn is 35, the "9".
    std::uniform_int_distribution<int> letter(0, sizeof TempLetters - 2);
    std::string suffix;
    for (size_t i = 0; i < TempSuffixLength; ++i)
        suffix += TempLetters[letter(generator)];
    return suffix;
}

} // namespace

std::string fileErrorText(int error) {
    switch (error) {
    case NotARegularFile:
        return "not a regular file";
    case FileTooLarge:
        return "too large";
    case FolderOpenToOthers:
        return "in a folder of another user's that others may write in";
    default:
        return std::strerror(error);
    }
}

int resolveLinks(const fs::path& path, fs::path& target, FileSystem& fileSystem) {
    const uid_t player = fileSystem.effectiveUser();
    fs::path at = path;
    for (int hop = 0; hop < LinkHopLimit; ++hop) {
        struct stat info {};
        if (fileSystem.lstat(at.string(), info) != 0) {
            // A name with nothing behind it is a valid result: a file to be created, or the
            // missing end of a link chain.
            if (errno != ENOENT) return errno;
            target = at;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = at;
            return 0;
        }
        if (info.st_uid != player && info.st_uid != 0) return EACCES;
        char buffer[PATH_MAX];
        const ssize_t length = fileSystem.readlink(at.string(), buffer, sizeof buffer);
        if (length < 0) return errno;
        // readlink cuts a long text without an error and adds no NUL, so a completely filled
        // buffer may be incomplete and is refused.
        if (static_cast<size_t>(length) >= sizeof buffer) return ENAMETOOLONG;
        const fs::path next(std::string(buffer, static_cast<size_t>(length)));
        // A link /a/b with the text "c/d" leads to /a/c/d, while the text "/c/d" replaces the
        // whole path.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return ELOOP;
}

int checkFolder(const fs::path& folder, FileSystem& fileSystem) {
    struct stat info {};
    if (fileSystem.stat(folderName(folder), info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    const bool othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // A root-owned folder of mode 1777 passes through its sticky bit, and the player's own folder
    // passes whatever its mode.
    if (info.st_uid != fileSystem.effectiveUser() && othersMayWrite && (info.st_mode & S_ISVTX) == 0)
        return FolderOpenToOthers;
    return 0;
}

bool isTempFileName(const std::string& name, const fs::path& target) {
    const std::string prefix = tempPrefix(target);
    if (name.size() != prefix.size() + TempSuffixLength || !name.starts_with(prefix)) return false;
    return name.find_first_not_of(TempLetters, prefix.size()) == std::string::npos;
}

TempFile::TempFile(const fs::path& target, mode_t mode, FileSystem& fileSystem) : fileSystem_(fileSystem) {
    for (int attempt = 0; attempt < TempNameTries; ++attempt) {
        const std::string path = (target.parent_path() / (tempPrefix(target) + tempSuffix())).string();
        const int fd =
            fileSystem_.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
        if (fd >= 0) {
            path_ = path;
            fd_ = fd;
            error_ = 0;
            return;
        }
        error_ = errno;
        // Only a taken name is worth another draw; any other error ends the attempts and stays in
        // error_, with fd_ still -1.
        if (error_ != EEXIST) return;
    }
}

TempFile::~TempFile() {
    if (fd_ >= 0) fileSystem_.close(fd_);
    if (!placed_ && !path_.empty()) fileSystem_.unlink(path_);
}

int TempFile::write(const std::string& bytes) {
    if (fd_ < 0) return EBADF;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = fileSystem_.write(fd_, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this return, a write that makes no progress would repeat forever.
        if (count == 0) return ENOSPC;
        done += static_cast<size_t>(count);
    }
    return 0;
}

int TempFile::sync() {
    if (fd_ < 0) return EBADF;
    return fileSystem_.fsync(fd_) == 0 ? 0 : errno;
}

int TempFile::finish() {
    // After placeNew fails because the name is taken, a second call with another target comes
    // through here again and goes straight to the rename.
    if (finished_) return 0;
    if (fd_ < 0) return error_ ? error_ : EBADF;
    if (fileSystem_.fsync(fd_) != 0) return errno;
    const int fd = fd_;
    // The descriptor is given up before close, so the destructor can't close the same number
    // twice, even when close reports an error.
    fd_ = -1;
    finished_ = true;
    if (fileSystem_.close(fd) != 0 && errno != EINTR) {
        finished_ = false; // no descriptor, and not a file to place
        return errno;
    }
    return 0;
}

int TempFile::place(const fs::path& target) {
    if (const int error = finish()) return error;
    if (fileSystem_.rename(path_, target.string()) != 0) return errno;
    // From here path_ no longer names our file, so the destructor must not unlink it.
    placed_ = true;
    return 0;
}

int TempFile::placeNew(const fs::path& target) {
    if (const int error = finish()) return error;
    if (fileSystem_.renameNoReplace(path_, target.string()) != 0) return errno;
    placed_ = true;
    return 0;
}

int writeFileSafely(const fs::path& path, const std::string& bytes, mode_t mode, FileSystem& fileSystem) {
    fs::path target;
    if (const int error = resolveLinks(path, target, fileSystem)) return error;
    if (const int error = checkFolder(target.parent_path(), fileSystem)) return error;
    struct stat old {};
    bool replacing = false;
    if (fileSystem.lstat(target.string(), old) == 0) {
        if (S_ISDIR(old.st_mode)) return EISDIR;
        // Never a device or a FIFO renamed away (a --record /dev/null as root).
        if (!S_ISREG(old.st_mode)) return NotARegularFile;
        replacing = true;
    } else if (errno != ENOENT) {
        return errno;
    }
    TempFile temp(target, replacing ? (old.st_mode & 0777) : mode, fileSystem);
    // The constructor reports failure through fd() and error() rather than by throwing, so this
    // check comes before any use of the descriptor.
    if (temp.fd() < 0) return temp.error();
    // The old file's own mode, whatever the umask (best effort).
    if (replacing) fileSystem.fchmod(temp.fd(), old.st_mode & 0777);
    if (const int error = temp.write(bytes)) return error;
    return temp.place(target);
}

FileRead readRegularFile(const fs::path& path, size_t limit, FileSystem& fileSystem) {
    FileRead result;
    const int fd = fileSystem.open(path.string(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat info {};
    // The type is asked of the open descriptor, not of the path, so the file checked is the very
    // one read below.
    if (fileSystem.fstat(fd, info) != 0) {
        result.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        result.error = NotARegularFile;
    } else {
        char buffer[ReadChunk];
        // One byte past the bound tells a file of exactly `limit` bytes from a longer one.
        while (result.bytes.size() <= limit) {
            // With a limit of 5000, the first request is for 4096 bytes and, if that is filled,
            // the next for 905. A total of 5001 means the file is too long, and the result is cut
            // back to 5000.
            const size_t want = std::min(sizeof buffer, limit + 1 - result.bytes.size());
            const ssize_t count = fileSystem.read(fd, buffer, want);
            if (count < 0) {
                if (errno == EINTR) continue;
                result.error = errno;
                break;
            }
            if (count == 0) break;
            result.bytes.append(buffer, static_cast<size_t>(count));
        }
        if (result.error == 0 && result.bytes.size() > limit) {
            result.bytes.resize(limit);
            result.error = FileTooLarge;
        }
    }
    // A close error takes the place of success or FileTooLarge, but an earlier failure of fstat or
    // read, or NotARegularFile, is kept as the first cause.
    if (fileSystem.close(fd) != 0 && errno != EINTR && (result.error == 0 || result.error == FileTooLarge)) {
        result.error = errno;
        result.atClose = true;
    }
    return result;
}

} // namespace zigzo
