#pragma once
// zigzo --watch DIR: the games in progress on this machine, from the recordings their sessions write
// as they go into DIR (the server's recordings, or a player's replays folder), and one of them
// followed as it is played. A game in progress is a recording whose session still holds its lock
// (main/session_recorder.cpp); the list follows them as they begin and end. A watcher joins a game
// where it stands: the recording so far plays at once, unseen, its last screen shows, and the game
// goes on at its pace as the session writes it, a second or less behind. The watcher's keys never
// reach the game (it is another process): Esc or Q goes back to the list, and Q there ends.

#include "console/platform.h"
#include "platform/replay/replay_format.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zigzo {

// A recording file that may still be growing: its answers as the session writes them. next() waits
// (calling `waiting` between looks at the file, which may throw to stop it) until there is one, and
// after a wait calls `resumed`; where the session has gone (the recording closed, or its lock free),
// the answers stop with ReplayStopped (RanOut) once all have been given.
class FollowedRecording : public AnswerSource {
  public:
    explicit FollowedRecording(std::filesystem::path file); // fails with a ReplayError
    ~FollowedRecording() override;

    const ReplayHeader& header() const;
    const std::optional<std::string>& scoreFile() const;
    // The answers in the file as last read.
    std::uint64_t available() const;
    bool ended() const { return ended_; }

    std::uint64_t count() const override;
    ReplayAnswer next() override;
    void rewind() override;

    std::function<void()> waiting;
    std::function<void()> resumed;

    // Looks at the file again: false where nothing was added.
    bool refresh();

  private:
    std::filesystem::path file_;
    std::unique_ptr<RecordingReader> reader_;
    std::string text_;
    std::uint64_t given_ = 0;
    bool ended_ = false;
    std::pair<std::int64_t, std::int64_t> stamp_{-1, -1}; // the file's size and time when last read
};

// The session that writes this recording still holds it.
bool recordingInProgress(const std::filesystem::path& file);
// The recordings in `folder` whose sessions are still playing, the newest first.
std::vector<std::filesystem::path> gamesInProgress(const std::filesystem::path& folder);

// Runs the watcher on `display` until Q at the list, the break, or (idleQuitMinutes > 0) no key at
// the list for that long. Its exit status.
int watchGames(const std::filesystem::path& folder, Platform& display, double idleQuitMinutes,
               std::string& finalLine);

} // namespace zigzo
