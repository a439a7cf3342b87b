#include "main/web_file_system.h"

#include "platform/web/web_storage.h"

#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zigzo::web {

namespace {

// The path made absolute from the working folder, without "." and ".." and doubled slashes, as
// std::filesystem's absolute() and lexically_normal() make it ("/scores/." is "/scores/", a folder's
// path ending in a slash). Done on the string: the general path machinery of those two is some
// kilobytes of the page's wasm, for these few paths.
std::filesystem::path normal(const std::string& path) {
    if (path.empty()) return path; // no path at all: absolute() refuses it too
    std::string whole = path;
    if (whole.front() != '/') {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here)) return path;
        whole = std::string(here) + "/" + whole;
    }
    std::vector<std::string_view> parts;
    bool folder = false; // the last part names a folder: "", "." or ".."
    for (std::size_t at = 0; at <= whole.size();) {
        std::size_t end = whole.find('/', at);
        if (end == std::string::npos) end = whole.size();
        const std::string_view part(whole.data() + at, end - at);
        folder = part.empty() || part == "." || part == "..";
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!folder) {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string text;
    for (const std::string_view part : parts) {
        text += '/';
        text += part;
    }
    if (text.empty() || folder) text += '/';
    return text;
}

} // namespace

WebFileSystem::WebFileSystem(std::filesystem::path file) : file_(std::move(file)) {}

bool WebFileSystem::isFile(const std::string& path) const {
    return normal(path) == file_;
}

bool WebFileSystem::isFolder(const std::string& path) const {
    std::filesystem::path folder = normal(path);
    if (!folder.has_filename()) folder = folder.parent_path(); // "/scores/" as "/scores"
    return folder == file_.parent_path();
}

int WebFileSystem::open(const std::string& path, int flags, mode_t mode) {
    const bool file = isFile(path);
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    if (file && reading) refreshStored();
    const int fd = PosixFileSystem::open(path, flags, mode);
    if (fd < 0) return fd;
    if (file && !reading) writing_.insert(fd);
    if (!file && isFolder(path)) folders_.insert(fd);
    return fd;
}

int WebFileSystem::close(int fd) {
    if (fd == lockHolder_) {
        lockHolder_ = -1;
        unlockStorage();
    }
    folders_.erase(fd);
    writing_.erase(fd);
    return PosixFileSystem::close(fd);
}

int WebFileSystem::storeOrFail(const std::string& from) {
    switch (storeFile(normal(from).string())) {
    case StoreResult::Stored:
        return 0;
    case StoreResult::Changed:
        errno = EBUSY;
        return -1;
    case StoreResult::Refused:
        break;
    }
    errno = ENOSPC;
    return -1;
}

int WebFileSystem::fsync(int fd) {
    // The file written where it stands goes to the storage at its flush; a new file beside it at
    // its rename.
    if (writing_.contains(fd)) return storeOrFail(file_.string());
    return PosixFileSystem::fsync(fd);
}

int WebFileSystem::rename(const std::string& from, const std::string& to) {
    if (isFile(to) && storeOrFail(from) != 0) return -1;
    return PosixFileSystem::rename(from, to);
}

int WebFileSystem::flock(int fd, int operation) {
    if (!folders_.contains(fd)) return PosixFileSystem::flock(fd, operation);
    if (operation & LOCK_UN) {
        if (fd == lockHolder_) {
            lockHolder_ = -1;
            unlockStorage();
        }
        return 0;
    }
    // Another tab's save is waited for here, however the lock was asked for: its save is short and
    // bounded, and a lock that is not had makes the save go on without it.
    if (!lockStorage()) {
        errno = EWOULDBLOCK;
        return -1;
    }
    lockHolder_ = fd;
    return 0;
}

} // namespace zigzo::web
