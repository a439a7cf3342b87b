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

ZIGZO_WEB_ASYNC_JS(int, zigzo_web_open_storage, (const char* folder, const char* file, const char* shipped), {
    return await Module.zigzo.openStorage(UTF8ToString(folder), UTF8ToString(file), UTF8ToString(shipped));
});

ZIGZO_WEB_ASYNC_JS(int, zigzo_web_lock_storage, (), { return (await Module.zigzo.storage.lock()) ? 1 : 0; });

EM_JS(void, zigzo_web_unlock_storage, (), { Module.zigzo.storage.unlock(); });

ZIGZO_WEB_ASYNC_JS(void, zigzo_web_refresh_stored, (), { await Module.zigzo.storage.refresh(); });

ZIGZO_WEB_ASYNC_JS(int, zigzo_web_store_file, (const char* from),
                   { return await Module.zigzo.storage.store(UTF8ToString(from)); });

namespace zigzo::web {

StorageStart openStorage(const std::string& folder, const std::string& file, const std::string& shipped) {
    zigzo_web_storage_codes(static_cast<int>(StorageStart::Kept), static_cast<int>(StorageStart::MemoryOnly),
                            static_cast<int>(StorageStart::Damaged), static_cast<int>(StorageStart::Refused),
                            static_cast<int>(StoreResult::Stored), static_cast<int>(StoreResult::Refused),
                            static_cast<int>(StoreResult::Changed));
    return static_cast<StorageStart>(zigzo_web_open_storage(folder.c_str(), file.c_str(), shipped.c_str()));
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

StoreResult storeFile(const std::string& from) {
    return static_cast<StoreResult>(zigzo_web_store_file(from.c_str()));
}

} // namespace zigzo::web
