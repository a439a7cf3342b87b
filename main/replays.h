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

#include <filesystem>
#include <optional>
#include <string>

namespace zigzo {

// The game's version as recordings name it.
const char* gameVersion();

// A session recorded while it plays on `backend`: run the program on platform() with gameEnded()
// as its observer, then text() is the file.
class SessionRecorder {
  public:
    SessionRecorder(Platform& backend, const std::filesystem::path& scoreFile);

    Platform& platform() { return recorder_; }
    std::function<void(const GameResult&)> gameEnded();
    std::string text() const;

  private:
    RecordingPlatform recorder_;
    Recording recording_;
};

// Writes the file whole or not at all (a part file renamed over it); false and the reason in `error`.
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

// "Classic, final score 137", "Levels, final score 245", or "no game ended".
std::string describeResult(const std::optional<GameResult>& result);
std::string describeHeader(const ReplayHeader& header);

} // namespace zigzo
