#pragma once
// The game in shared mode (`zigzo --shared`): the machine's table, which only its helper zigzo-score
// writes (main/shared_table.h). The game reads the table through the helper, never writes it, and
// at a name prompt hands the helper the session's recording up to that save instead of saving
// itself. Where the helper is missing the game plays on the player's own tables, and says so once
// the session is over; where it refuses an entry, the entry goes into the player's own tables and
// the error screen shows the helper's line.
//
//   SharedScoreStore shared(sharedHelper(), own);
//   SessionRecorder recorder(platform, &shared.tablesAtStart());
//   shared.begin([&] { return recorder.text(); });
//   runSession(platform, shared, &recorder);

#include "scores/score_store.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zigzo {

// Where a helper's refusal lands: the error screen's failure, after the entry went into the
// player's own tables.
namespace location {
inline constexpr int SharedTable = 5200;
} // namespace location

// The helper beside the running program (zigzo-score in the same folder as the game).
std::filesystem::path sharedHelper();

// What a run of the helper gave: its exit status (-1: it could not be started), its standard output
// and the first line of its standard error.
struct HelperRun {
    int status = -1;
    std::string output;
    std::string line;
};
// Runs `helper` with `args`, `input` on its standard input, an empty environment; waits for it.
HelperRun runHelper(const std::filesystem::path& helper, const std::vector<std::string>& args,
                    const std::string& input);

class SharedScoreStore : public ScoreStore {
  public:
    SharedScoreStore(std::filesystem::path helper, ScoreStore& own);

    // The tables as the session finds them: the shared table, or the player's own where the helper
    // cannot give it (nullptr: the player has none either).
    const std::string* tablesAtStart() const { return start_ ? &*start_ : nullptr; }
    // The session begins: the helper notes it and gives its token. `recording` is the session's
    // recording so far, as every save will hand it over.
    void begin(std::function<std::string()> recording);

    // The session's own copy of the shared table: the table as the session found it with the
    // session's entries put in, exactly the copy its replay plays on, so that a place is decided
    // alike in the game and in the helper's replay however others' entries changed the table.
    StoredScores load() override;
    void save(const Update& update) override;
    // The shared table as it now stands, for the screen after a game that earned no place.
    std::optional<StoredScores> shownWithoutEntry() override;

    // Whether the shared table is in play; and, where it is not or an entry did not go in, why.
    bool shared() const { return shared_; }
    const std::string& note() const { return note_; }

  private:
    std::filesystem::path helper_;
    ScoreStore& own_;
    std::function<std::string()> recording_;
    std::optional<std::string> start_;
    MemoryScoreStore copy_;
    std::string token_;
    bool shared_ = false;
    std::string note_;
};

} // namespace zigzo
