#pragma once
// The score file in the browser's storage (the page's side is in web_storage.js). The page keeps
// the file in a copy of its own, which the game reads and a save writes, and as one IndexedDB record
// that only a save writes:
//
//   zigzo::web::openStorage(shippedBytes);          // at the start
//   if (zigzo::web::lockStorage()) { ... }         // the site's Web Lock, shared by the site's tabs
//   zigzo::web::refreshStored();                  // another tab's save, brought into the page's copy
//   std::optional<PageFile> file = zigzo::web::pageFile();
//   zigzo::web::storeFile(bytes);                 // a save's bytes, stored, then the page's copy
//   zigzo::web::unlockStorage();
//
// A write goes only over the stored copy this tab last read (or where it saw none, or where the
// site's storage was cleared since): another tab's newer save is never replaced by an older copy.
// Every step is bounded (a few seconds), so none of these waits without end; the game sleeps
// through them meanwhile (web_async.h).

#include <optional>
#include <string>
#include <string_view>

namespace zigzo::web {

enum class StorageStart {
    Kept = 0,       // the stored file is the page's copy (on a first visit: the shipped one, stored)
    MemoryOnly = 1, // the browser keeps no data for the page: the file lasts as long as the page
    Damaged = 2,    // the stored record was not a file's: kept aside, the shipped tables stored
    Refused = 3,    // the storage would not take the shipped tables (a full quota)
};

// Makes the page's copy of the score file from the browser's storage, or from the shipped tables
// (their bytes) where nothing usable was stored.
StorageStart openStorage(std::string_view shipped);

// Takes the site's Web Lock of the score file; false when another tab held it for longer than its
// save can take. Taking it again while held is true at once.
bool lockStorage();
void unlockStorage();

// When another tab saved since this one last read the stored file, its copy replaces the page's.
// When the storage does not answer, the page's copy stays as it is.
void refreshStored();

// The page's copy of the score file: its bytes and its mode (the type and permissions bits).
struct PageFile {
    std::string bytes;
    int mode = 0;
};
// Nothing where there is no file.
std::optional<PageFile> pageFile();

enum class StoreResult {
    Stored = 0,
    Refused = 3, // the storage refused the write (a full quota) or did not finish it in time
    Changed = 4, // another tab's save came since this tab last read the file: nothing written
};

// Writes the bytes as the stored score file and, once stored, as the page's copy (with the copy's
// mode, or rw-r--r-- where there was none). Where the browser keeps no data, the page's copy alone.
StoreResult storeFile(std::string_view bytes);

} // namespace zigzo::web
