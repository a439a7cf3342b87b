#include "main/web_score_store.h"

#include "console/failure.h"
#include "platform/web/web_storage.h"

#include <string>
#include <vector>

namespace zigzo::web {

namespace {

constexpr int AnyWrite = 0222;
// A save made again from the stored copy after another tab's came first, at most this many times.
constexpr int SaveAttempts = 8;

// The site's Web Lock for one save, let go however the save ends.
class StorageLock {
  public:
    StorageLock() : held_(lockStorage()) {}
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;
    ~StorageLock() {
        if (held_) unlockStorage();
    }

    bool held() const { return held_; }

  private:
    bool held_;
};

} // namespace

StoredScores WebScoreStore::load() {
    refreshStored();
    std::optional<PageFile> file = pageFile();
    if (!file) throw Failure(code::FileMissing, location::OpenScoreFile);
    return storedScores(std::move(file->bytes));
}

void WebScoreStore::save(const Update& update) {
    const StorageLock lock;
    // Another tab's save may land between this one's read and its write (where the browser has no
    // Web Locks, a page over plain http from another machine, nothing keeps them apart): the write
    // then finds the stored copy changed and writes nothing, and the save is made again from the
    // copy as it is now, a bounded number of times.
    for (int attempt = 1;; ++attempt) {
        std::optional<StoredScores> now;
        if (lock.held()) {
            refreshStored();
            if (std::optional<PageFile> file = pageFile()) now = storedScores(std::move(file->bytes));
        }
        const std::vector<ScoreLine> lines = update(now);
        // A file made read-only keeps its scores.
        if (const std::optional<PageFile> file = pageFile(); file && (file->mode & AnyWrite) == 0)
            throw Failure(code::AccessDenied, location::CreateScoreFile);
        std::string bytes;
        for (const ScoreLine& line : lines)
            bytes += line.bytes;
        switch (storeFile(bytes)) {
        case StoreResult::Stored:
            return;
        case StoreResult::Changed:
            if (lock.held() && attempt < SaveAttempts) continue;
            throw Failure(code::WriteProtected, location::CloseAfterWriting);
        case StoreResult::Refused:
            break;
        }
        throw Failure(code::DiskFull, location::CloseAfterWriting);
    }
}

} // namespace zigzo::web
