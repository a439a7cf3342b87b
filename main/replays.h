#pragma once
// Recording a session and playing one back, for every program entry (the terminal, the window, the
// page). A recording holds the platform's answers (platform/replay) and the high-score file as the
// session found it, and its header names the last game that ended, which the program loop reports.
// A replay plays on a copy of that file in a scratch folder of its own: the player's tables are
// never read or written by it.

#include "console/platform.h"
#include "main/program.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_format.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zigzo {

// The game's version as recordings name it.
const char* gameVersion();

// A session recorded while it plays on `backend`: run the program on platform() with gameEnded()
// as its observer, then text() is the file.
class SessionRecorder {
  public:
    SessionRecorder(Platform& backend, const std::filesystem::path& scoreFile);
    // The same with the score file's bytes as the session finds them (nullptr: no file).
    SessionRecorder(Platform& backend, const std::string* scoreFileBytes);

    Platform& platform() { return recorder_; }
    std::function<void(const GameResult&)> gameEnded();
    std::string text() const;
    const ReplayHeader& header() const { return recording_.header; }
    // The games that ended so far, in order, each as the header that names it and the recording of
    // the session up to its end (which replays and checks as that game's).
    size_t gamesEnded() const { return games_.size(); }
    const ReplayHeader& headerOfGame(size_t game) const { return games_[game].header; }
    std::string textUpToGame(size_t game) const;
    // The backend's clock when the recording began, for the name a kept recording gets.
    std::int64_t startTick() const { return startTick_; }

  private:
    struct EndedGame {
        ReplayHeader header;
        size_t answers; // how many the recording held when the game ended
    };
    RecordingPlatform recorder_;
    Recording recording_;
    std::vector<EndedGame> games_;
    std::int64_t startTick_ = 0;
};

// Writes the file whole or not at all (a new file beside it renamed over it: console/safe_file.h, so
// never through another user's link nor in another user's folder that others may write); false and
// "cannot write FILE: REASON" in `error`.
bool writeRecordingFile(const std::filesystem::path& file, const std::string& text, std::string& error);

// Reads a recording file; fails with a ReplayError that names what is wrong.
Recording readRecordingFile(const std::filesystem::path& file);

struct ReplayOutcome {
    bool ranToTheEnd = false;           // every answer given and the program ended where it had
    std::optional<GameResult> lastGame; // the replay's last game that ended
    bool matchesHeader = false;         // that game is the one the header names
    std::string line;                   // why it stopped, when it did not run to its end
    ProgramResult program;              // how the replayed program ended, when it did
};

// Plays the recording back: on `display` at `speed` (see ReplayPlatform), or with no display at once.
ReplayOutcome replaySession(const Recording& recording, Platform* display, double speed);
// The same with the scratch copy of the tables in memory (a MemoryScoreStore): for the web page,
// which has no files of the system's.
ReplayOutcome replayInMemory(const Recording& recording, Platform* display, double speed);

// "Classic, final score 137", "Levels, final score 245", or "no game ended".
std::string describeResult(const std::optional<GameResult>& result);
std::string describeHeader(const ReplayHeader& header);

// The options of both program entries, zigzo and zigzo-window:
//   (none)                             plays
//   --record FILE                      plays, and writes the session's recording to FILE at the end
//   --replays DIR                      plays, and keeps the session's recording in DIR (keepRecording)
//   --replay FILE [--speed N]          plays a recording back, N times as fast (1)
//   --replay FILE --check              plays it back at once with no display: prints the result, and
//                                      ends with status 0 only when the recording ran to its end
struct SessionOptions {
    std::optional<std::filesystem::path> record;
    std::optional<std::filesystem::path> replays;
    std::optional<std::filesystem::path> replay;
    bool check = false;
    double speed = 1;
    bool records() const { return record || replays; }
};

// The options, or nothing and the line that says what is wrong in `misuse`.
std::optional<SessionOptions> parseSessionOptions(const std::vector<std::string>& args, std::string& misuse);

// Runs the program on `backend` with its scores in `scores`, through `recorder`'s platform when
// there is one.
ProgramResult runSession(Platform& backend, ScoreStore& scores, SessionRecorder* recorder);

// After the game, once the display is given back: writes the recording where the options ask for it.
// Into a replays folder (made when missing) go "last.zigzo", always, and "MODE-SCORE-DATE-TIME.zigzo"
// (classic-175-2026-12-24-153012.zigzo) when the session's last game is in the tables of `scoreFile`
// as they now stand; the folder's other recordings of that kind go once their entry has left the
// tables, so it never holds more than the tables' entries and the last. Only regular files of the
// player's named so are removed, and none where the folder is a link (the player's own: another
// user's link, or another user's folder that others may write, keeps nothing, with one line).
// Failures are lines on stderr, each starting with `program`; nothing else is touched.
void keepRecording(const SessionOptions& options, const SessionRecorder& recorder, const char* program,
                   const std::filesystem::path& scoreFile = "ZIGZO4.HST");

// The name a kept recording gets, and the mode and score read back from such a name.
std::string keptRecordingName(const ReplayHeader& header, std::int64_t startTick);
std::optional<GameResult> keptRecordingResult(const std::string& name);

// The recording for --replay, or nothing after a line on stderr.
std::optional<Recording> loadReplay(const SessionOptions& options, const char* program);
// What a replay's end says (the --check line, a divergence), and its exit status.
int reportReplay(const SessionOptions& options, const char* program, const Recording& recording,
                 const ReplayOutcome& outcome);

} // namespace zigzo
