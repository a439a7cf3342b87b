/*
 * Carries the score file between the game and the page's script, passing bytes as a pointer and a
 * length into the wasm heap and turning the script's numeric answers back into enums. openStorage
 * also hands over the numbers for those answers, so it has to run before storeFile. Opening,
 * locking, refreshing and storing await the script; unlocking and reading the page's copy return
 * directly.
 */
#include "platform/web/web_storage.h"

#include "platform/web/web_async.h"

#include <emscripten.h>

// The answers' numbers, as this side has them (web_storage.h), handed to the page's script first.
EM_JS(void, zigzo_web_storage_codes,
      (int kept, int memoryOnly, int damaged, int startRefused, int stored, int refused, int changed), {
          Module.zigzo.storage.codes(
              {Kept : kept, MemoryOnly : memoryOnly, Damaged : damaged, Refused : startRefused},
              {Stored : stored, Refused : refused, Changed : changed});
      });

// The script gets a view of the heap, not a copy, so the caller's bytes must stay alive and
// unchanged until this returns.
ZIGZO_WEB_ASYNC_JS(int, zigzo_web_open_storage, (const char* shipped, int size),
                   { return await Module.zigzo.openStorage(HEAPU8.subarray(shipped, shipped + size)); });

ZIGZO_WEB_ASYNC_JS(int, zigzo_web_lock_storage, (), { return (await Module.zigzo.storage.lock()) ? 1 : 0; });

EM_JS(void, zigzo_web_unlock_storage, (), { Module.zigzo.storage.unlock(); });

ZIGZO_WEB_ASYNC_JS(void, zigzo_web_refresh_stored, (), { await Module.zigzo.storage.refresh(); });

// The page's copy: its size (-1: no file), its mode, its bytes into `into`.
EM_JS(int, zigzo_web_page_file_size, (), {
    var file = Module.zigzo.page.file;
    return file ? file.bytes.length : -1;
});
EM_JS(int, zigzo_web_page_file_mode, (), {
    var file = Module.zigzo.page.file;
    return file ? file.mode : 0;
});
// Writes the whole file with no bound of its own: `into` needs room for zigzo_web_page_file_size()
// bytes, and a file must exist.
EM_JS(void, zigzo_web_page_file_bytes, (char* into), { HEAPU8.set(Module.zigzo.page.file.bytes, into); });

ZIGZO_WEB_ASYNC_JS(int, zigzo_web_store_file, (const char* bytes, int size),
                   { return await Module.zigzo.storage.store(HEAPU8.subarray(bytes, bytes + size)); });

namespace zigzo::web {

StorageStart openStorage(std::string_view shipped) {
    zigzo_web_storage_codes(static_cast<int>(StorageStart::Kept), static_cast<int>(StorageStart::MemoryOnly),
                            static_cast<int>(StorageStart::Damaged), static_cast<int>(StorageStart::Refused),
                            static_cast<int>(StoreResult::Stored), static_cast<int>(StoreResult::Refused),
                            static_cast<int>(StoreResult::Changed));
    // The cast checks nothing: the script has to answer with one of the numbers handed over just
    // above.
    return static_cast<StorageStart>(
        zigzo_web_open_storage(shipped.data(), static_cast<int>(shipped.size())));
}

bool lockStorage() {
    return zigzo_web_lock_storage() != 0;
}

void unlockStorage() {
    zigzo_web_unlock_storage();
}

void refreshStored() {
    zigzo_web_refresh_stored();
}

// Three calls fetch one file. None of them awaits, so the page's script gets no turn between them
// and size, mode and bytes belong together. Size -1 gives nullopt, while size 0 gives a PageFile
// with empty bytes: an empty file is still a file.
std::optional<PageFile> pageFile() {
    const int size = zigzo_web_page_file_size();
    if (size < 0) return std::nullopt;
    PageFile file{std::string(static_cast<std::size_t>(size), '\0'), zigzo_web_page_file_mode()};
    if (size > 0) zigzo_web_page_file_bytes(file.bytes.data());
    return file;
}

StoreResult storeFile(std::string_view bytes) {
    return static_cast<StoreResult>(zigzo_web_store_file(bytes.data(), static_cast<int>(bytes.size())));
}

} // namespace zigzo::web
