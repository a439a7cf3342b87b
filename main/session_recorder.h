#pragma once
// A session recorded while it plays, for every program entry (the terminal, the window, the page):
// the platform's answers (platform/replay) and the high-score file as the session found it, written
// as the session goes, and the games that ended in it, which the program loop reports.

#include "console/platform.h"
#include "main/program.h"
#include "main/recording_files.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/recording_stream.h"
#include "platform/replay/replay_format.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {

class ScoreStore;
struct SessionOptions;

// A session recorded while it plays on `backend`: run the program on platform() and store() with
// gameEnded() as its observer, and finish() once it ends; text() is the file. The recording is kept in memory
// and, after writeAsItGoes(), written to its file as the session goes (RecordingStream), so that a
// session that is killed or hung up leaves its recording but for the last second.
class SessionRecorder {
  public:
    SessionRecorder(Platform& backend, const std::filesystem::path& scoreFile);
    // The same with the score file's bytes as the session finds them (nullptr: no file).
    SessionRecorder(Platform& backend, const std::string* scoreFileBytes);
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;
    ~SessionRecorder();

    // Writes the recording as it goes to the file the options name (--record FILE, or last.zigzo in
    // the --replays folder, made when missing): a new file, never one opened through a link. When it
    // cannot be made, or a write to it fails, the session records in memory all the same; at the end
    // keepRecording writes the file whole as it always did.
    void writeAsItGoes(const SessionOptions& options);
    // The file the recording went to whole as the session went, if it did and the session ended.
    std::optional<std::filesystem::path> writtenAsItWent() const;

    Platform& platform() { return recorder_; }
    // The store to run the program on: `scores`, each load and save of which is recorded as one
    // more answer (main/recorded_store.h). It lives as long as the recorder.
    ScoreStore& store(ScoreStore& scores);
    std::function<void(const GameResult&)> gameEnded();
    // The session has ended: the recording is closed, and nothing is added to it after.
    void finish();
    std::string text() const;
    const ReplayHeader& header() const { return header_; }
    // The games that ended so far, in order, each as the header that names it and the recording of
    // the session up to its end (which replays and checks as that game's).
    size_t gamesEnded() const { return games_.size(); }
    const ReplayHeader& headerOfGame(size_t game) const { return games_[game].header; }
    std::string textUpToGame(size_t game) const;
    // The session up to now, closed as a recording of the game that has just ended with `result`
    // (runProgram's gameOver: before its tables, which it leaves out); it replays as that game.
    std::string textEndingWith(const GameResult& result) const;
    // The backend's clock when the recording began, for the name a kept recording gets.
    std::int64_t startTick() const { return startTick_; }

  private:
    struct Bytes {
        std::optional<std::string> file;
    };
    SessionRecorder(Platform& backend, Bytes scoreFile);
    void written(size_t offset, std::string_view tail);

    struct EndedGame {
        ReplayHeader header;
        size_t end;          // where its chunk ends in the recording's text
        std::uint32_t check; // that chunk's check, for the end mark after it
    };
    // The file written as the session goes, while every write to it goes through (before the
    // stream, which writes as soon as it is made).
    int file_ = -1;
    // Set by writeAsItGoes only, so that the page, which has no files, carries no file writes.
    std::function<void(size_t, std::string_view)> toFile_;
    std::filesystem::path filePath_;
    size_t fileSize_ = 0;
    bool fileWhole_ = false;
    ReplayHeader header_;
    std::int64_t startTick_ = 0;
    RecordingStream stream_;
    RecordingPlatform recorder_;
    std::vector<EndedGame> games_;
    std::unique_ptr<ScoreStore> store_;
};

} // namespace zigzo
