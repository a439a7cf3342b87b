#pragma once
// The two high-score tables and their file. The file holds 25 lines ended by CR LF: the year of the
// last save, then for table 1 (Levels) and table 2 (Classic) six pairs of a name line and a score
// line, best first. Numbers are written in the console's printed form with one trailing space, so
// 20 is the bytes " 20 " before CR LF.
//
// Reading is a stream of items (lines matter only because a CR ends an item):
//   - an item starts after any spaces; the end of the bytes or a byte 26 there is a failure (62);
//   - a number item is the bytes up to a comma, space, CR or byte 26 (TAB and LF dropped, at most
//     255 kept), read as a decimal number as far as it goes; anything else, and a text starting with
//     "&" (another base, which the game never writes), reads as 0;
//   - a text item is the bytes between double quotes when it starts with one, else the bytes up to a
//     comma, CR or byte 26 with TAB and LF dropped; inner and trailing spaces belong to it;
//   - after an item, spaces, TABs and LFs are skipped, then one CR (with an LF right behind it) or one
//     comma is taken; any other byte starts the next item. Whatever follows the 25th item is ignored.
// An entry whose score is below 20 becomes its table's default entry.
//
// Failures carry the step's location: 5000 create the file and write its first value, 5020 write a
// name, 5030 write a score, 5050 flush, close and put the file in place, 5100 open the file and read
// its first value, 5120 read a name, 5130 read a score, 5150 close after reading.
//
// Saving never loses the tables: the new content goes to a fresh file beside the old one, is written
// in full and flushed to the disk, and only then renamed over the old file. On any failure the fresh
// file is removed and the old one stays as it was. A symbolic link stays a link: its target is
// replaced. A file without any write permission bit (or that we may not write) refuses the save with
// 75 even when the system would let us (as the superuser) write it. In a folder we may not write,
// a file we may write is written over in place instead (cut to nothing, written, flushed): not
// atomic, but the player's entry is kept.
// No file is left open after a failure: the next game's end reads the file afresh.
//
// Only a regular file is read: a FIFO, a device or a folder in its place fails with 75 at 5100,
// without waiting for a writer. At most ReadLimit bytes are read (the game's own files are under
// 1 KiB): what follows the 25 items there is ignored as ever, but a file whose items run on past the
// limit (a name of a megabyte) fails with 7, too much to hold, at the step that reaches it.

#include "console/text.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace zigzo {

inline constexpr float DefaultScore = 20;
inline constexpr int TableCount = 2;
inline constexpr int TableSize = 6;
inline constexpr const char* ScoreFile = "ZIGZO4.HST";
inline constexpr size_t ReadLimit = size_t{1} << 20;

namespace location {
inline constexpr int CreateScoreFile = 5000;  // create the file and write its first value
inline constexpr int WriteName = 5020;
inline constexpr int WriteScore = 5030;
inline constexpr int CloseAfterWriting = 5050;  // flush, close and rename into place
inline constexpr int OpenScoreFile = 5100;      // open the file and read its first value
inline constexpr int ReadName = 5120;
inline constexpr int ReadScore = 5130;
inline constexpr int CloseAfterReading = 5150;
} // namespace location

struct ScoreEntry {
    Text name;
    float score = 0;
    friend bool operator==(const ScoreEntry&, const ScoreEntry&) = default;
};

struct ScoreTables {
    float SaveYear = 0;
    // tables[0] is table 1 (Levels), tables[1] table 2 (Classic); rank 1 first.
    std::array<std::array<ScoreEntry, TableSize>, TableCount> tables;
    friend bool operator==(const ScoreTables&, const ScoreTables&) = default;
};

// The default entry of table 1 or 2, which replaces any loaded entry scoring below DefaultScore.
ScoreEntry defaultEntry(int table);

// The name with every byte the file cannot hold in a name (comma, CR, LF, byte 26) turned into a
// space, and so are the double quotes among the spaces that open the name (the reader would take the
// line for a quoted text).
Text fileSafeName(std::string_view name);

// The tables held by the file's bytes, default entries in place of scores below 20. Fails with 62 at
// 5100, 5120 or 5130 when the bytes end (or reach a byte 26) before the item of that step.
// With complete false the bytes are only the start of the file: where the bytes that follow could
// change what is read (an item reaches the end), it fails with 7 instead; what it does return, the
// whole file reads as well.
ScoreTables parseScores(std::string_view bytes, bool complete = true);

// The exact bytes of the file. Names pass through fileSafeName, so the bytes always read back as the
// same 25 items. Fails with 6 (at 5000 / 5030) for a number that is not finite.
std::string formatScores(const ScoreTables& tables);

// The file-system calls a load or save makes, POSIX-style: -1 (or a negative count) and errno on
// failure. The default is the real system; tests put a failing one in its place.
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
};

// The file system of the loads and saves given none: the real one, unless a backend has put its own
// in its place with useFileSystem (the web page's keeps the file in the browser's storage).
FileSystem& systemFileSystem();
// Not owned: it must outlive every load and save; nullptr puts the real one back.
void useFileSystem(FileSystem* fileSystem);

// The FailureCode for a system error number: 53 a missing file (when reading), 76 a missing folder,
// 75 access refused (also a folder where the file should be), 70 a read-only medium or a busy or
// locked file, 61 no space or the file-size limit, 67 too many open files, 72 an I/O error, 7 no
// memory, 57 anything else.
int failureCodeOfErrno(int error, bool reading);

// Reads the file (the name exactly as given, relative to the working directory). Fails with 53 at
// 5100 when the file does not exist; never creates it.
ScoreTables loadScores(const std::filesystem::path& file = ScoreFile);
ScoreTables loadScores(const std::filesystem::path& file, FileSystem& fileSystem);

// Replaces the file's content with the tables (creating the file when it does not exist).
void saveScores(const ScoreTables& tables, const std::filesystem::path& file = ScoreFile);
void saveScores(const ScoreTables& tables, const std::filesystem::path& file, FileSystem& fileSystem);

// Saves a change to the tables that another game may be saving at the same time (two terminals, a
// shared scores folder): holding an exclusive lock of the file's folder, reads the file again, lets
// `update` make the change on the tables as they are now, removes the unfinished files that killed
// saves left beside it, and saves. Where the file cannot be read again (or the lock not had within
// two seconds) the change is made on `loaded`, the tables this game read. When the file is as
// `loaded` was read, the bytes are those saveScores writes for update(loaded). Returns the tables as
// saved.
ScoreTables saveUpdatedScores(const ScoreTables& loaded, const std::function<void(ScoreTables&)>& update,
                              const std::filesystem::path& file = ScoreFile);
ScoreTables saveUpdatedScores(const ScoreTables& loaded, const std::function<void(ScoreTables&)>& update,
                              const std::filesystem::path& file, FileSystem& fileSystem);

} // namespace zigzo
