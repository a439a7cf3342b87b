/*
 * Passes file operations to the POSIX calls of the same kind and turns their errno values into the
 * program's failure codes. The wrappers keep the system's convention: a negative result means
 * failure with the reason in errno, which a caller must read before another call changes it.
 * Nothing here retries, so short reads and writes and EINTR reach the caller.
 */
#include "scores/file_system.h"

#include "console/failure.h"

#include <cerrno>

#include <dirent.h>
#include <unistd.h>

namespace zigzo {

int PosixFileSystem::open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags, mode);
}
ssize_t PosixFileSystem::read(int fd, char* buffer, size_t size) {
    return ::read(fd, buffer, size);
}
ssize_t PosixFileSystem::write(int fd, const char* data, size_t size) {
    return ::write(fd, data, size);
}
int PosixFileSystem::fsync(int fd) {
    return ::fsync(fd);
}
int PosixFileSystem::close(int fd) {
    return ::close(fd);
}
int PosixFileSystem::fstat(int fd, struct stat& result) {
    return ::fstat(fd, &result);
}
int PosixFileSystem::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int PosixFileSystem::fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int PosixFileSystem::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}
int PosixFileSystem::unlink(const std::string& path) {
    return ::unlink(path.c_str());
}
int PosixFileSystem::stat(const std::string& path, struct stat& result) {
    return ::stat(path.c_str(), &result);
}
int PosixFileSystem::lstat(const std::string& path, struct stat& result) {
    return ::lstat(path.c_str(), &result);
}
// The system call adds no terminating NUL and cuts a long target to size, so only the returned
// count tells how much of buffer is valid.
ssize_t PosixFileSystem::readlink(const std::string& path, char* buffer, size_t size) {
    return ::readlink(path.c_str(), buffer, size);
}
int PosixFileSystem::accessWrite(const std::string& path) {
    // AT_EACCESS checks with the effective user and group, the ones an open would use, where plain
    // access takes the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
}
int PosixFileSystem::ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int PosixFileSystem::flock(int fd, int operation) {
    return ::flock(fd, operation);
}
// Appends to names, "." and ".." included when the system lists them. After a failure midway, the
// names read so far stay in the list.
int PosixFileSystem::folderNames(const std::string& path, std::vector<std::string>& names) {
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return -1;
    // A null from readdir means either the end or an error, and only errno tells them apart, so it
    // must start at 0.
    errno = 0;
    while (const dirent* entry = ::readdir(folder))
        names.emplace_back(entry->d_name);
    const int error = errno;
    ::closedir(folder);
    // Put back because closedir may have changed it.
    errno = error;
    return error == 0 ? 0 : -1;
}

uid_t PosixFileSystem::effectiveUser() {
    return ::geteuid();
}

FileSystem& posixFileSystem() {
    // Made on the first call and shared by all callers.
    static PosixFileSystem fileSystem;
    return fileSystem;
}

// The flag matters for ENOENT alone: the file itself is missing when reading, the path when
// writing. An errno not listed becomes DeviceFailure.
int failureCodeOfErrno(int error, bool reading) {
    switch (error) {
    case ENOENT:
        return reading ? code::FileMissing : code::PathMissing;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return code::PathMissing;
    case EACCES:
    case EPERM:
    case EISDIR:
        return code::AccessDenied;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
        return code::WriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return code::DiskFull;
    case EMFILE:
    case ENFILE:
        return code::TooManyFiles;
    case EIO:
        return code::DataError;
    case ENOMEM:
        return code::OutOfMemory;
    default:
        return code::DeviceFailure;
    }
}

} // namespace zigzo
