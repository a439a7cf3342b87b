#pragma once
// The one way the programs write a file and read one back, on a FileSystem (the real one unless a
// test gives a faulty one): the high-score file, the recordings, the window's settings, screenshots.
//
// Writing never goes through a link that someone else made, and never leaves half a file:
//   - the new content goes to a fresh file beside the target, made with O_CREAT|O_EXCL|O_NOFOLLOW
//     under a name no one can guess (".NAME." and eight random letters or digits, drawn afresh in
//     every process), so that nothing planted there is opened and no two writers share it;
//   - it is flushed to the disk and renamed over the target, or removed on any failure;
//   - the target's links are followed (a link stays a link, its target is replaced) only when the
//     player (the effective user) or root owns each link of the chain: another user's link refuses
//     the write as access refused (EACCES), before anything is written. The kernel's own guard
//     (protected_symlinks) holds only in sticky folders that others may write; this rule holds in
//     every folder;
//   - checkFolder refuses a folder that someone else owns, that others may write and that is not
//     sticky: anyone could put a file or a link in it between our steps. writeFileSafely checks the
//     target's folder; the high-score save does not (it keeps its own rules, scores/score_file.h).
// Reading takes regular files only (a FIFO never holds the open up, a device is not read) and at most
// a given number of bytes.
//
// Errors are values: 0, a system error number (errno), or one of the module's own refusals below.
// Callers make them the game's failure codes (failureCodeOfErrno, as the scores do) or one line with
// fileErrorText.

#include "console/file_system.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace zigzo {

// The module's own refusals, beside the system's error numbers (negative, so never an errno).
inline constexpr int NotARegularFile = -1;    // a read met a FIFO, a device or a folder
inline constexpr int FileTooLarge = -2;       // a read met more bytes than its bound
inline constexpr int FolderOpenToOthers = -3; // checkFolder's refusal

// The reason of an error, for "cannot write FILE: REASON": the system's text (strerror) for an error
// number, a few words for the refusals above.
std::string fileErrorText(int error);

// The file a write to `path` replaces: the path itself, or for a symbolic link the file at the end of
// the chain (relative targets count from the link's own folder). Follows only links of the player's or
// root's. 0 and `target` set, or the error: EACCES for another user's link, ELOOP for a chain of more
// than 40, ENAMETOOLONG for a link's text longer than PATH_MAX, or that of lstat or readlink.
int resolveLinks(const std::filesystem::path& path, std::filesystem::path& target,
                 FileSystem& fileSystem = posixFileSystem());

// 0 when a file may be made safely in `folder` ("" is the working directory); FolderOpenToOthers when
// it is not the player's, group or others may write it and it is not sticky; ENOTDIR for something
// else than a folder; stat's error otherwise (ENOENT for a folder that is not there).
int checkFolder(const std::filesystem::path& folder, FileSystem& fileSystem = posixFileSystem());

// Whether `name` (a name within the folder, no path) is one that TempFile gives a new file for
// `target`: what a writer killed mid-write leaves behind.
bool isTempFileName(const std::string& name, const std::filesystem::path& target);

// A fresh file beside `target` (in its folder), removed again unless it was placed. When it cannot be
// made, fd() is -1 and error() tells why (EEXIST only after 100 names all taken).
class TempFile {
  public:
    TempFile(const std::filesystem::path& target, mode_t mode, FileSystem& fileSystem = posixFileSystem());
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // Writes all the bytes, going on after short writes and interruptions: 0, or the error (ENOSPC
    // for a write that wrote nothing).
    int write(const std::string& bytes);
    // Flushes what is written to the disk: 0 or fsync's error.
    int sync();
    // Flushes, closes and renames over `target`: 0, or the error (the file is then removed).
    int place(const std::filesystem::path& target);
    // The same where nothing is at `target` yet, never over a file: EEXIST when something is, and the
    // file stays for another name.
    int placeNew(const std::filesystem::path& target);

  private:
    // Flushes and closes, once: 0 or the error.
    int finish();

    FileSystem& fileSystem_;
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool finished_ = false;
    bool placed_ = false;
};

// Writes `bytes` as the whole file at `path`, by the rules above: the links resolved, the target's
// folder checked, a TempFile written, flushed and renamed over the target. The new file keeps the
// mode of the file it replaces (new: `mode`, less the umask). A folder in the target's place is
// EISDIR. 0 or the error; on any error the target is as it was.
int writeFileSafely(const std::filesystem::path& path, const std::string& bytes, mode_t mode = 0644,
                    FileSystem& fileSystem = posixFileSystem());

// A read of a whole regular file: open with O_NONBLOCK (a FIFO without a writer cannot hold it up),
// a regular file only, at most `limit` bytes.
struct FileRead {
    // 0; the error of open, fstat or read; NotARegularFile; FileTooLarge, when the file holds more than
    // `limit` bytes (the first `limit` of them are in `bytes`); or close's error, with `atClose` set
    // (all the bytes read).
    int error = 0;
    bool atClose = false;
    std::string bytes;
};
FileRead readRegularFile(const std::filesystem::path& path, size_t limit,
                         FileSystem& fileSystem = posixFileSystem());

} // namespace zigzo
