#include "scores/score_store.h"

#include "console/failure.h"

#include <utility>

namespace zigzo {

StoredScores storedScores(std::string bytes) {
    const bool complete = bytes.size() <= ReadLimit;
    if (!complete) bytes.resize(ReadLimit);
    return {std::move(bytes), complete};
}

ScoreTables loadScores(ScoreStore& store) {
    const StoredScores stored = store.load();
    return parseScores(stored.bytes, stored.complete);
}

ScoreTables saveUpdatedScores(ScoreStore& store, const ScoreTables& loaded,
                              const std::function<void(ScoreTables&)>& update) {
    ScoreTables tables;
    store.save([&](const std::optional<StoredScores>& now) {
        // Another game may have saved since this one loaded: its entries stay. A file gone since is
        // made again; one that no longer reads as a score file fails here, before anything is written.
        tables = now ? parseScores(now->bytes, now->complete) : loaded;
        update(tables);
        return scoreLines(tables);
    });
    return tables;
}

StoredScores MemoryScoreStore::load() {
    if (!bytes_) throw Failure(code::FileMissing, location::OpenScoreFile);
    return storedScores(*bytes_);
}

void MemoryScoreStore::save(const Update& update) {
    std::string written;
    for (const ScoreLine& line : update(bytes_ ? std::optional(storedScores(*bytes_)) : std::nullopt))
        written += line.bytes;
    bytes_ = std::move(written);
}

} // namespace zigzo
