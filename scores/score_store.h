#pragma once
// Where the high-score file's bytes are kept, behind one small interface: its load, and its save
// under the store's lock from the file as it stands then. Three stores keep them: the score file on
// disk (ScoreFileStore, score_file.h: the folder lock, the re-read, the safe save, the in-place save),
// the web page's record in the browser's storage under the site's Web Lock (main/web_score_store.h),
// and MemoryScoreStore below (a replay's scratch copy, tests). The game is handed its store by the
// program's entry and reaches no other.
//
//   MemoryScoreStore store(formatScores(tables));
//   ScoreTables now = loadScores(store);
//   saveUpdatedScores(store, now, [&](ScoreTables& t) { insertScore(t, 2, 120, "ANN (2027)"); });

#include "scores/score_format.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zigzo {

// At most this many bytes of the file are read (the game's own files are under 1 KiB).
inline constexpr size_t ReadLimit = size_t{1} << 20;

// The file's bytes as read: at most ReadLimit of them, `complete` false where the file runs on past.
struct StoredScores {
    std::string bytes;
    bool complete = true;
};

// The bytes cut at ReadLimit, as a store reads them.
StoredScores storedScores(std::string bytes);

class ScoreStore {
  public:
    virtual ~ScoreStore() = default;

    // The file's bytes. Fails with 53 at 5100 where there is no file (never making one), and as the
    // read fails otherwise.
    virtual StoredScores load() = 0;

    // What a save writes, made from the file as the save finds it: the bytes read again under the
    // store's lock, or nothing where there is no file or the lock was not had in time (the save then
    // goes on from what the game read before, as saves always did).
    using Update = std::function<std::vector<ScoreLine>(const std::optional<StoredScores>& now)>;

    // Takes the store's lock (another game's save is waited for), reads the file again and writes
    // what `update` makes of it, each line at its step. Where the file is there but cannot be read
    // again, it is not replaced: the save fails as the read did. On any failure the file stays as
    // it was (except where a store says otherwise).
    virtual void save(const Update& update) = 0;

    // The tables the screen shows after a game that earned no place, where they are not those the
    // game loaded (nothing: those). The machine's shared table decides a place on the session's own
    // copy, as its replay will, and shows the table as it now stands.
    virtual std::optional<StoredScores> shownWithoutEntry() { return std::nullopt; }
};

// The tables the store's file holds (parseScores).
ScoreTables loadScores(ScoreStore& store);

// Saves a change to the tables that another game may be saving at the same time (two terminals, two
// tabs): `update` makes it on the tables as the file holds them at the save, or on `loaded` (the
// tables this game read) where the file is gone or the lock was not had. Where the file is there but
// does not read again as a score file, it is not replaced: the save fails as that read failed (62 at
// 5130, say). Returns the tables as saved.
ScoreTables saveUpdatedScores(ScoreStore& store, const ScoreTables& loaded,
                              const std::function<void(ScoreTables&)>& update);

// The file in memory, for a replay's scratch copy and for tests: no lock to wait for, nothing that
// fails but the file's own bytes.
class MemoryScoreStore : public ScoreStore {
  public:
    // No file (a load fails with 53 at 5100; the first save makes it).
    MemoryScoreStore() = default;
    explicit MemoryScoreStore(std::optional<std::string> bytes) : bytes_(std::move(bytes)) {}

    StoredScores load() override;
    void save(const Update& update) override;

    // The file's bytes, to look at or change (nullopt: no file).
    std::optional<std::string>& bytes() { return bytes_; }

  private:
    std::optional<std::string> bytes_;
};

} // namespace zigzo
