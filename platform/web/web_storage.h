#pragma once
// The score file in the browser's storage (the page's side is in web_storage.js). The file lives
// in the page's memory, where the game reads and writes it as any file, and as one IndexedDB record
// that only a save writes:
//
//   zigzo::web::openStorage("/scores", "ZIGZO4.HST", "/data/ZIGZO4.HST");  // at the start
//   if (zigzo::web::lockStorage()) { ... }       // the site's Web Lock, shared by the site's tabs
//   zigzo::web::refreshStored();                // another tab's save, brought into memory
//   zigzo::web::storeFile(".ZIGZO4.HST.new");   // a save's new file, as the stored one
//   zigzo::web::unlockStorage();
//
// A write goes only over the stored copy this tab last read (or where it saw none): another tab's
// newer save is never replaced by an older copy. Every step is bounded (a few seconds), so none of
// these waits without end; they sleep through Asyncify meanwhile.

#include <string>

namespace zigzo::web {

enum class StorageStart {
    Kept = 0,       // the stored file is in memory (on a first visit: the shipped one, stored)
    MemoryOnly = 1, // the browser keeps no data for the page: the file lasts as long as the page
    Damaged = 2,    // the stored record was not a file's: kept aside, the shipped tables stored
    Refused = 3,    // the storage would not take the shipped tables (a full quota)
};

// Puts the score file `file` in the memory folder `folder` (which the program has made) from the
// browser's storage, or from `shipped` where nothing usable was stored. The page's script reaches the
// program's files through the calls main/web_file_system.cpp exports.
StorageStart openStorage(const std::string& folder, const std::string& file, const std::string& shipped);

// Takes the site's Web Lock of the score file; false when another tab held it for longer than its
// save can take. Taking it again while held is true at once.
bool lockStorage();
void unlockStorage();

// When another tab saved since this one last read the stored file, its copy replaces the one in
// memory. When the storage does not answer, memory stays as it is.
void refreshStored();

enum class StoreResult {
    Stored = 0,
    Refused = 3, // the storage refused the write (a full quota) or did not finish it in time
    Changed = 4, // another tab's save came since this tab last read the file: nothing written
};

// Writes the bytes and mode of the memory file `from` as the stored score file. Stored at once
// where the browser keeps no data.
StoreResult storeFile(const std::string& from);

} // namespace zigzo::web
