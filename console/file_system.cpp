/*
 * Carries out the file calls on the real system. Nearly all of them hand their arguments straight
 * to the system function of the same kind, so its result and errno reach the caller unchanged,
 * short counts and interrupted calls included. Listing a folder and renaming without replacing
 * take several steps and settle their own result. The object holds no state, so one instance
 * serves the whole program.
 */
#include "console/file_system.h"

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <unistd.h>

namespace zigzo {

int PosixFileSystem::open(const std::string& path, int flags, mode_t mode) {
    // The leading :: matters in these methods: without it the name would mean the method itself.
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
ssize_t PosixFileSystem::readlink(const std::string& path, char* buffer, size_t size) {
    // The system adds no closing zero to the buffer; the returned count is the length.
    return ::readlink(path.c_str(), buffer, size);
}
int PosixFileSystem::accessWrite(const std::string& path) {
    // AT_EACCESS asks for the effective user; without it the real user would be checked.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
}
int PosixFileSystem::ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int PosixFileSystem::flock(int fd, int operation) {
    return ::flock(fd, operation);
}
int PosixFileSystem::folderNames(const std::string& path, std::vector<std::string>& names) {
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return -1;
    // readdir returns null both at the end and on an error, and only errno tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder))
        names.emplace_back(entry->d_name);
    // Kept because closedir may change errno. After a failure, the names read so far stay in the
    // list.
    const int error = errno;
    ::closedir(folder);
    errno = error;
    return error == 0 ? 0 : -1;
}

uid_t PosixFileSystem::effectiveUser() {
    return ::geteuid();
}

int PosixFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean that the flag is not supported. Others, such as EEXIST, go to the
    // caller.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: a second name, which link never puts over a file, then the
    // first one gone.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

FileSystem& posixFileSystem() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

} // namespace zigzo
