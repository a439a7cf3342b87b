#pragma once
// The file-system calls the programs' loads and saves make (the high-score file, the recordings, the
// window's settings, screenshots), behind an interface, and their failures as the game's codes. The
// real system is PosixFileSystem; tests put a failing one in its place (the web page's wasm has none:
// its scores are a store of their own, scores/score_store.h). The calls take and give the system's own
// types and flags (struct stat, mode_t, O_CREAT, LOCK_EX), so this header brings the system's file headers
// along: it and safe_file.h are the headers of the game that do. The scores' API (score_file.h) names
// FileSystem only by reference and includes none of it.
//
// Its own library (zigzo_files), not the console's: the web page's program links no POSIX file call,
// so PosixFileSystem (file_system.cpp) is only pulled in by a program that names it.

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace zigzo {

// The calls, POSIX-style: -1 (or a negative count) and errno on failure.
class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual int open(const std::string& path, int flags, mode_t mode) = 0;
    virtual ssize_t read(int fd, char* buffer, size_t size) = 0;
    virtual ssize_t write(int fd, const char* data, size_t size) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int fstat(int fd, struct stat& result) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    virtual int stat(const std::string& path, struct stat& result) = 0;
    virtual int lstat(const std::string& path, struct stat& result) = 0;
    virtual ssize_t readlink(const std::string& path, char* buffer, size_t size) = 0;
    // May we (the effective user) write the file: 0 or -1 with errno, like access(W_OK).
    virtual int accessWrite(const std::string& path) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int flock(int fd, int operation) = 0;
    // Adds the names in the folder (with "." and "..") to `names`: 0, or -1 with errno.
    virtual int folderNames(const std::string& path, std::vector<std::string>& names) = 0;
    // The player: the effective user, whose links (and root's) a save follows.
    virtual uid_t effectiveUser() = 0;
    // Renames only where nothing is at `to` (EEXIST otherwise), in one step. A file system that
    // cannot answers ENOSYS.
    virtual int renameNoReplace(const std::string& from, const std::string& to);
};

class PosixFileSystem : public FileSystem {
  public:
    int open(const std::string& path, int flags, mode_t mode) override;
    ssize_t read(int fd, char* buffer, size_t size) override;
    ssize_t write(int fd, const char* data, size_t size) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int fstat(int fd, struct stat& result) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int stat(const std::string& path, struct stat& result) override;
    int lstat(const std::string& path, struct stat& result) override;
    ssize_t readlink(const std::string& path, char* buffer, size_t size) override;
    int accessWrite(const std::string& path) override;
    int ftruncate(int fd, off_t length) override;
    int flock(int fd, int operation) override;
    int folderNames(const std::string& path, std::vector<std::string>& names) override;
    uid_t effectiveUser() override;
    int renameNoReplace(const std::string& from, const std::string& to) override;
};

// The real system's calls: one PosixFileSystem for the whole program.
FileSystem& posixFileSystem();

// The FailureCode for a system error number: 53 a missing file (when reading), 76 a missing folder,
// 75 access refused (also a folder where the file should be), 70 a read-only medium or a busy or
// locked file, 61 no space or the file-size limit, 67 too many open files, 72 an I/O error, 7 no
// memory, 57 anything else.
int failureCodeOfErrno(int error, bool reading);

} // namespace zigzo
