#pragma once
// The high-score file's answers in a recording: the file system is one more thing the platform
// answers the game, so a session records how each load and save of the file ended, and its replay
// ends each the same way. A save that met a full disk or a read-only file replays to the same error
// screen; one that went through saves into the replay's scratch copy of the tables.
//
//   RecordingScoreStore recorded(scores, recorder.recordingPlatform());
//   runProgram(console, recorded, ...);
//
//   ReplayScoreStore replayed(scratch, replayPlatform);   // recordings of format 4 on
//   runProgram(replayConsole, replayed, ...);

#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_platform.h"
#include "scores/score_store.h"

namespace zigzo {

// Passes every load and save to `inner` and tells `platform` how it ended.
class RecordingScoreStore : public ScoreStore {
  public:
    RecordingScoreStore(ScoreStore& inner, RecordingPlatform& platform)
        : inner_(inner), platform_(platform) {}
    StoredScores load() override;
    void save(const Update& update) override;
    // Not an answer of the recording: what it shows, the replay shows from its own copy.
    std::optional<StoredScores> shownWithoutEntry() override { return inner_.shownWithoutEntry(); }

  private:
    ScoreStore& inner_;
    RecordingPlatform& platform_;
};

// Ends every load and save as the recording says: a recorded failure throws it again (the scratch
// copy untouched), a recorded success is done on `inner`, the scratch copy.
class ReplayScoreStore : public ScoreStore {
  public:
    ReplayScoreStore(ScoreStore& inner, ReplayPlatform& platform) : inner_(inner), platform_(platform) {}
    StoredScores load() override;
    void save(const Update& update) override;

  private:
    void answer();
    ScoreStore& inner_;
    ReplayPlatform& platform_;
};

// Whether a recording of this format holds the high-score file's answers.
inline bool recordsStoreAnswers(int format) {
    return format >= 4;
}

} // namespace zigzo
