#include "main/web_file_system.h"

#include "platform/web/web_storage.h"

#include <cerrno>
#include <string>
#include <vector>

#include <emscripten.h>
#include <fcntl.h>
#include <sys/file.h>

namespace zigzo::web {

WebFileSystem::WebFileSystem(const std::filesystem::path& file)
    : file_(file.string()), folder_(file.parent_path().string()) {}

bool WebFileSystem::isFile(const std::string& path) const {
    return absolutePath(path) == file_;
}

bool WebFileSystem::isFolder(const std::string& path) const {
    std::string folder = absolutePath(path);
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back(); // "/scores/" as "/scores"
    return folder == folder_;
}

int WebFileSystem::open(const std::string& path, int flags, mode_t mode) {
    const bool file = isFile(path);
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    if (file && reading) refreshStored();
    const int fd = MemoryFileSystem::open(path, flags, mode);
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
    return MemoryFileSystem::close(fd);
}

int WebFileSystem::storeOrFail(const std::string& from) {
    switch (storeFile(absolutePath(from))) {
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
    if (writing_.contains(fd)) return storeOrFail(file_);
    return MemoryFileSystem::fsync(fd);
}

int WebFileSystem::rename(const std::string& from, const std::string& to) {
    if (isFile(to) && storeOrFail(from) != 0) return -1;
    return MemoryFileSystem::rename(from, to);
}

int WebFileSystem::flock(int fd, int operation) {
    if (!folders_.contains(fd)) return MemoryFileSystem::flock(fd, operation);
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

namespace {

MemoryFileSystem* shown = nullptr;

} // namespace

void showToScript(MemoryFileSystem* files) {
    shown = files;
}

} // namespace zigzo::web

// The calls of the page's script on the memory files (web_platform.js: the storage's hand-over and
// the page's tests). Paths as the program's own calls take them.
using zigzo::web::shown;

// The file's mode (its type and permissions), or -1 when there is nothing at the path.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_file_mode(const char* path) {
    struct stat info {};
    return shown && shown->stat(path, info) == 0 ? static_cast<int>(info.st_mode) : -1;
}

// The size of the regular file and where its bytes are (until the files next change), or -1 and null.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_file_size(const char* path) {
    const std::string* bytes = shown ? shown->fileBytes(path) : nullptr;
    return bytes ? static_cast<int>(bytes->size()) : -1;
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* zigzo_web_file_bytes(const char* path) {
    const std::string* bytes = shown ? shown->fileBytes(path) : nullptr;
    return bytes ? bytes->data() : nullptr;
}

// Makes or replaces the file with `size` bytes and the permissions of `mode` (MemoryFileSystem's
// putFile): where the script is to write those bytes, or null when it cannot be made.
extern "C" EMSCRIPTEN_KEEPALIVE char* zigzo_web_file_put(const char* path, int size, int mode) {
    if (!shown || size < 0 || shown->putFile(path, {}, static_cast<mode_t>(mode)) != 0) return nullptr;
    std::string* bytes = shown->fileBytes(path);
    bytes->resize(static_cast<size_t>(size));
    return bytes->data();
}

// chmod and unlink: 0, or -1.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_file_chmod(const char* path, int mode) {
    return shown ? shown->chmod(path, static_cast<mode_t>(mode)) : -1;
}
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_file_unlink(const char* path) {
    return shown ? shown->unlink(path) : -1;
}

// The folder's names with "." and "..", each followed by a "/", or null.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zigzo_web_folder_names(const char* path) {
    static std::string text;
    std::vector<std::string> names;
    if (!shown || shown->folderNames(path, names) != 0) return nullptr;
    text.clear();
    for (const std::string& name : names)
        text += name + "/";
    return text.c_str();
}
