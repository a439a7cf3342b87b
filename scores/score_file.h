#pragma once
// The high-score file on disk, as a score store (score_store.h): its load and its safe save. The
// tables and the bytes of the file are in score_format.h; the file-system calls that the load and
// the save make, in console/file_system.h (the real system's, or a test's that fails a call).
//
// Saving never loses the tables: the new content goes to a fresh file beside the old one, is written
// in full and flushed to the disk, and only then renamed over the old file. On any failure the fresh
// file is removed and the old one stays as it was. A symbolic link stays a link: its target is
// replaced. The save resolves links itself, so the kernel's guard of links in shared folders
// (protected_symlinks) never applies to it; it has a rule of its own instead, in every folder: a link
// is followed only when its owner is the player (the effective user) or root, and so is every link
// of a chain. A link of anyone else's fails the save with 75 at 5000 before anything is written, so
// that another user of a shared scores folder cannot turn the player's save onto a file of the
// player's (unlike the kernel's rule, a link of the folder's owner is not followed for that alone).
// A file without any write permission bit (or that we may not write) refuses the save with
// 75 even when the system would let us (as the superuser) write it. In a folder we may not write,
// a file we may write is written over in place instead (cut to nothing, written, flushed): not
// atomic, but the player's entry is kept.
// No file is left open after a failure: the next game's end reads the file afresh.
//
// Only a regular file is read: a FIFO, a device or a folder in its place fails with 75 at 5100,
// without waiting for a writer. At most ReadLimit bytes are read (the game's own files are under
// 1 KiB): what follows the 25 items there is ignored as ever, but a file whose items run on past the
// limit (a name of a megabyte) fails with 7, too much to hold, at the step that reaches it.

#include "scores/score_format.h"
#include "scores/score_store.h"

#include <filesystem>
#include <functional>

#include <sys/types.h>

namespace zigzo {

inline constexpr const char* ScoreFile = "ZIGZO4.HST";

// The calls a load or a save makes (console/file_system.h); by default the real system's.
class FileSystem;
FileSystem& posixFileSystem();

// The file at `file` (relative to the working directory) as the game's store: load is loadScores's
// read, save is saveUpdatedScores's locked save below.
class ScoreFileStore : public ScoreStore {
  public:
    explicit ScoreFileStore(std::filesystem::path file = ScoreFile,
                            FileSystem& fileSystem = posixFileSystem())
        : file_(std::move(file)), fileSystem_(fileSystem) {}

    // The mode a save gives the file where it makes it (less the umask): 0644 unless set (a
    // folder's group that writes the file together sets 0660). A file replaced keeps its own.
    void setNewFileMode(mode_t mode) { newMode_ = mode; }

    StoredScores load() override;
    void save(const Update& update) override;

  private:
    std::filesystem::path file_;
    FileSystem& fileSystem_;
    mode_t newMode_ = 0644;
};

// Reads the file (the name exactly as given, relative to the working directory). Fails with 53 at
// 5100 when the file does not exist; never creates it.
ScoreTables loadScores(const std::filesystem::path& file = ScoreFile,
                       FileSystem& fileSystem = posixFileSystem());

// Replaces the file's content with the tables (creating the file when it does not exist).
void saveScores(const ScoreTables& tables, const std::filesystem::path& file = ScoreFile,
                FileSystem& fileSystem = posixFileSystem());

// Saves a change to the tables that another game may be saving at the same time (two terminals, a
// shared scores folder): holding an exclusive lock of the file's folder, reads the file again, lets
// `update` make the change on the tables as they are now, removes the unfinished files that killed
// saves left beside it, and saves. Where the file is no longer there (or the lock not had within two
// seconds) the change is made on `loaded`, the tables this game read. Where it is there but does not
// read again as a score file (other bytes, something else than a regular file, a file we may no
// longer read), it is not replaced: the save fails as that read failed (62 at 5130, say, as the
// next game's end will report it). When the file is as `loaded` was read, the bytes are those
// saveScores writes for update(loaded). Returns the tables as saved.
ScoreTables saveUpdatedScores(const ScoreTables& loaded, const std::function<void(ScoreTables&)>& update,
                              const std::filesystem::path& file = ScoreFile,
                              FileSystem& fileSystem = posixFileSystem());

} // namespace zigzo
