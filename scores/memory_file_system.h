#pragma once
// A file system kept in memory: folders and regular files in maps, with the POSIX calls' error
// numbers, for a program that has no file system of the system's (the web page's wasm). One user owns
// everything: the owner's permission bits decide what may be read, written or searched, whoever asks
// (there is no superuser), and a new file gets the mode asked for (no umask). There are no links.
// Descriptors count from 3, as after the standard streams. A flock held by one descriptor refuses
// another's with EWOULDBLOCK, even without LOCK_NB: one thread cannot wait for itself.

#include "console/file_system.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {

class MemoryFileSystem : public FileSystem {
  public:
    MemoryFileSystem();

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

    // Beyond the calls a save makes, as mkdir, chdir and chmod do: 0, or -1 with errno.
    int makeFolder(const std::string& path, mode_t mode);
    int changeFolder(const std::string& path);
    int chmod(const std::string& path, mode_t mode);
    // The working folder, absolute ("/" at the start), which relative paths start from.
    const std::string& workingFolder() const { return working_; }
    // The path from the root, without ".", ".." and doubled slashes, ending in "/" where it can name
    // only a folder ("/scores/." is "/scores/"); empty where the folders on the way do not lead there.
    std::string absolutePath(const std::string& path) const;
    // The whole file at once, made or replaced with `bytes` and the permissions of `mode`, whatever
    // its own permissions were (the page's stored copy coming in): 0, or -1 with errno.
    int putFile(const std::string& path, std::string_view bytes, mode_t mode);
    // The bytes of the regular file at `path`, to read or change in place; nullptr when there is none.
    std::string* fileBytes(const std::string& path);

  private:
    struct Node {
        mode_t mode = 0; // the type and the permissions
        uid_t owner = 0;
        gid_t group = 0;
        ino_t inode = 0;
        std::string bytes;                                  // a file's
        std::map<std::string, std::shared_ptr<Node>> names; // a folder's
        int exclusive = -1;                                 // the descriptor holding LOCK_EX
        std::vector<int> shared;                            // those holding LOCK_SH
    };
    struct Descriptor {
        std::shared_ptr<Node> node;
        int flags = 0;
        size_t offset = 0;
    };
    // Where a path leads: the folder that holds its last name, and what that name is, when the
    // folders on the way are there; else `error`. A path ending in "/", "." or ".." names a folder
    // (`name` empty when it ends in "." or "..", or is "/").
    struct Found {
        int error = 0;
        std::vector<std::shared_ptr<Node>> folders; // from the root to the one holding `name`
        std::string name;
        std::shared_ptr<Node> node; // null: nothing of that name
        bool folderOnly = false;
        std::string absolute; // the path from the root, without ".", ".." and doubled slashes
    };
    Found find(const std::string& path) const;
    Descriptor* descriptor(int fd);
    std::shared_ptr<Node> made(mode_t mode);

    std::shared_ptr<Node> root_;
    std::string working_ = "/";
    std::map<int, Descriptor> open_;
    ino_t inodes_ = 0;
};

} // namespace zigzo
