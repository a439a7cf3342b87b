#pragma once
// The file system of the web page's score file: the page's memory (a MemoryFileSystem: the wasm has
// no file system of Emscripten's), with the browser's storage behind the one file
// (platform/web/web_storage.h), so that the save the terminal makes under its folder lock is the
// same save across the site's tabs:
//   - the lock of the file's folder is the site's Web Lock (another tab's save is waited for);
//   - opening the file to read it first brings in a newer copy another tab has stored;
//   - the rename that puts a save's new file in place first writes it to the storage. When the
//     storage refuses it or has not finished it within a few seconds, the rename fails with ENOSPC
//     (the error screen of a full disk); when another tab's save came first, with EBUSY. The file in
//     memory stays as it was either way.
// Hiding or closing the page writes nothing. Every other call is the plain one. The page's script
// reaches the files through calls this file exports (zigzo_web_file_*, on the files showToScript
// names): the storage hands the file over through them, and the page's tests read and change it.

#include "console/file_system.h"
#include "scores/memory_file_system.h"
#include "scores/score_file.h"

#include <filesystem>
#include <set>
#include <string>

namespace zigzo::web {

class WebFileSystem : public MemoryFileSystem {
  public:
    // `file`: the score file's absolute path, in its folder of the memory.
    explicit WebFileSystem(const std::filesystem::path& file);

    int open(const std::string& path, int flags, mode_t mode) override;
    int close(int fd) override;
    int fsync(int fd) override;
    int rename(const std::string& from, const std::string& to) override;
    int flock(int fd, int operation) override;

  private:
    bool isFile(const std::string& path) const;
    bool isFolder(const std::string& path) const;
    int storeOrFail(const std::string& from);

    std::string file_;      // the score file's absolute path
    std::string folder_;    // and its folder's
    std::set<int> folders_; // descriptors of the file's folder
    std::set<int> writing_; // descriptors of the file itself, open to write it where it stands
    int lockHolder_ = -1;   // the folder descriptor that holds the Web Lock
};

// The files the page's script reads and writes (the page's, or a replay's scratch copy); not owned.
void showToScript(MemoryFileSystem* files);

} // namespace zigzo::web
