#include "main/replays.h"

#include "console/console.h"
#include "platform/replay/replay_platform.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A folder of our own under the system's temporary folder, removed with this object.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "zigzo-replay.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw ReplayError("cannot make a scratch folder for the replay");
        path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

} // namespace

const char* gameVersion() {
    return ZIGZO_GAME_VERSION;
}

SessionRecorder::SessionRecorder(Platform& backend, const fs::path& scoreFile) : recorder_(backend) {
    recording_.header.gameVersion = gameVersion();
    // Asked of the backend itself: the game never sees this answer.
    recording_.header.date = backend.today();
    recording_.scoreFile = fileBytes(scoreFile);
}

std::function<void(const GameResult&)> SessionRecorder::gameEnded() {
    return [this](const GameResult& result) {
        recording_.header.mode = result.classic ? "classic" : "levels";
        recording_.header.score = result.score;
    };
}

std::string SessionRecorder::text() const {
    Recording recording = recording_;
    recording.answers = recorder_.answers();
    return writeRecording(recording);
}

bool writeRecordingFile(const fs::path& file, const std::string& text, std::string& error) {
    fs::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(part, ignored);
            error = "cannot write " + part.string();
            return false;
        }
    }
    std::error_code failed;
    fs::rename(part, file, failed);
    if (failed) {
        std::error_code ignored;
        fs::remove(part, ignored);
        error = "cannot write " + file.string() + ": " + failed.message();
        return false;
    }
    return true;
}

Recording readRecordingFile(const fs::path& file) {
    std::error_code error;
    if (fs::is_directory(file, error)) throw ReplayError("it is a folder, not a recording");
    const std::optional<std::string> text = fileBytes(file);
    if (!text) throw ReplayError("cannot read it");
    return readRecording(*text, gameVersion());
}

ReplayOutcome replaySession(const Recording& recording, Platform* display, double speed) {
    ReplayOutcome outcome;
    ScratchFolder scratch;
    const fs::path scoreFile = scratch.path() / "ZIGZO4.HST";
    if (recording.scoreFile) {
        std::string error;
        if (!writeRecordingFile(scoreFile, *recording.scoreFile, error)) throw ReplayError(error);
    }
    ReplayPlatform platform(recording.answers, display, speed);
    Console console(platform);
    try {
        outcome.program =
            runProgram(console, scoreFile, [&](const GameResult& result) { outcome.lastGame = result; });
        outcome.ranToTheEnd = platform.ranToTheEnd();
        if (!outcome.ranToTheEnd) {
            outcome.line = "the replay diverged: the game ended after answer " +
                           std::to_string(platform.answersGiven()) + " of " +
                           std::to_string(recording.answers.size());
        }
    } catch (const ReplayStopped& stopped) {
        outcome.line = stopped.what();
    }
    const ReplayHeader& h = recording.header;
    if (outcome.lastGame) {
        outcome.matchesHeader = h.mode == (outcome.lastGame->classic ? "classic" : "levels") &&
                                h.score == outcome.lastGame->score;
    } else {
        outcome.matchesHeader = h.mode == "none";
    }
    return outcome;
}

std::string describeResult(const std::optional<GameResult>& result) {
    if (!result) return "no game ended";
    return std::string(result->classic ? "Classic" : "Levels") + ", final score " +
           std::to_string(result->score);
}

std::string describeHeader(const ReplayHeader& header) {
    if (header.mode == "none") return "no game ended";
    return std::string(header.mode == "classic" ? "Classic" : "Levels") + ", final score " +
           std::to_string(header.score);
}

} // namespace zigzo
