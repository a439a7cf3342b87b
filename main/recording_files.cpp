#include "main/recording_files.h"

#include "console/console.h"
#include "console/safe_file.h"
#include "main/recorded_store.h"
#include "platform/replay/replay_platform.h"
#include "scores/score_file.h"
#include "scores/score_store.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include <sys/resource.h>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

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

const char* rulesVersion() {
    return RulesVersion;
}

FileSizeLimitLifted::FileSizeLimitLifted() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    soft_ = static_cast<std::uint64_t>(limit.rlim_cur);
    limit.rlim_cur = limit.rlim_max;
    lifted_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimitLifted::~FileSizeLimitLifted() {
    if (!lifted_) return;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    limit.rlim_cur = static_cast<rlim_t>(soft_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

bool writeRecordingFile(const fs::path& file, const std::string& text, std::string& error) {
    const FileSizeLimitLifted unlimited;
    // Through the player's own links only, in a folder no one else may tamper with (safe_file.h).
    if (const int failed = writeFileSafely(file, text, 0666)) {
        error = "cannot write " + file.string() + ": " + fileErrorText(failed);
        return false;
    }
    return true;
}

std::unique_ptr<RecordingReader> readRecordingFile(const fs::path& file) {
    std::error_code ignored;
    if (fs::is_directory(file, ignored)) throw ReplayError("it is a folder, not a recording");
    // Regular files only, opened without blocking (a FIFO would wait in open() for a writer that
    // never comes), and no more than a recording may hold.
    const FileRead read = readRegularFile(file, MaxRecordingBytes);
    if (read.error == NotARegularFile) throw ReplayError("it is not a regular file, so not a recording");
    if (read.error == FileTooLarge)
        throw ReplayError("it is too long for a recording (more than " +
                          std::to_string(MaxRecordingBytes >> 20) + " MiB)");
    if (read.error != 0) throw ReplayError("cannot read it: " + fileErrorText(read.error));
    const std::string& text = read.bytes;
    ReadOptions options;
    options.gameVersion = rulesVersion();
    options.partialEnd = true;
    return std::make_unique<RecordingReader>(text, options);
}

namespace {

// A frame of a crash: "CRASH!" flashing over the field, or the call for SPACE that follows it.
bool isCrashFrame(const Grid& cells) {
    const auto shows = [&](int row, int column, std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i)
            if (cells[cellIndex(row, column + static_cast<int>(i))].code !=
                static_cast<std::uint8_t>(text[i]))
                return false;
        return true;
    };
    return shows(12, 19, "CRASH!") || shows(5, 15, "PRESS SPACE");
}

// The replay on `scores`, which holds the recording's copy of the tables (or nothing where the
// session found no file).
ReplayOutcome replayOn(ScoreStore& scores, const ReplayHeader& h, AnswerSource& answers, Platform* display,
                       double speed, double idleLimit, int firstGame = 1) {
    ReplayOutcome outcome;
    ReplayPlatform platform(answers, display, speed);
    platform.setIdleLimit(idleLimit);
    platform.skipGames(firstGame - 1);
    platform.setCrashFrames(isCrashFrame);
    Console console(platform);
    // Older recordings hold no answers of the high-score file: the scratch copy answers alone.
    ReplayScoreStore recorded(scores, platform);
    ScoreStore& store = recordsStoreAnswers(h.format) ? static_cast<ScoreStore&>(recorded) : scores;
    try {
        outcome.program = runProgram(console, store, [&](const GameResult& result) {
            outcome.lastGame = result;
            platform.gameEnded();
        });
        outcome.ranToTheEnd = platform.ranToTheEnd();
        if (!outcome.ranToTheEnd) {
            outcome.line = "the replay diverged: the game ended after answer " +
                           std::to_string(platform.answersGiven()) + " of " + std::to_string(answers.count());
        }
    } catch (const ReplayStopped& stopped) {
        // A recording of the session up to the end of a game (the web page's Share link) runs out
        // where the game asks on after it: that is its end, once a game has ended in it.
        if (stopped.why == ReplayStopped::Why::RanOut && outcome.lastGame)
            outcome.ranToTheEnd = true;
        else
            outcome.line = stopped.what();
    }
    if (outcome.ranToTheEnd) {
        try {
            answers.end();
        } catch (const ReplayError& e) {
            outcome.ranToTheEnd = false;
            outcome.line = e.what();
        }
    }
    if (outcome.lastGame) {
        outcome.matchesHeader = h.mode == (outcome.lastGame->classic ? "classic" : "levels") &&
                                h.score == outcome.lastGame->score;
    } else {
        outcome.matchesHeader = h.mode == "none";
    }
    return outcome;
}

ReplayOutcome replayOnDisk(const ReplayHeader& header, const std::optional<std::string>& tables,
                           AnswerSource& answers, Platform* display, double speed, double idleLimit) {
    // The replay writes its own scratch copy alone: a save that went through in the session goes
    // through there under a file-size limit too.
    const FileSizeLimitLifted unlimited;
    ScratchFolder scratch;
    const fs::path scoreFile = scratch.path() / "ZIGZO4.HST";
    if (tables) {
        std::string error;
        if (!writeRecordingFile(scoreFile, *tables, error)) throw ReplayError(error);
    }
    ScoreFileStore scores(scoreFile);
    return replayOn(scores, header, answers, display, speed, idleLimit);
}

ReplayOutcome replayInMemory(const ReplayHeader& header, const std::optional<std::string>& tables,
                             AnswerSource& answers, Platform* display, double speed, double idleLimit,
                             int firstGame) {
    MemoryScoreStore scratch(tables);
    return replayOn(scratch, header, answers, display, speed, idleLimit, firstGame);
}

} // namespace

ReplayOutcome replaySession(const Recording& recording, Platform* display, double speed, double idleLimit) {
    AnswerList answers(recording.answers);
    return replayOnDisk(recording.header, recording.scoreFile, answers, display, speed, idleLimit);
}

ReplayOutcome replaySession(RecordingReader& recording, Platform* display, double speed, double idleLimit) {
    return replayOnDisk(recording.header(), recording.scoreFile(), recording, display, speed, idleLimit);
}

ReplayOutcome replayInMemory(const Recording& recording, Platform* display, double speed, double idleLimit,
                             int firstGame) {
    AnswerList answers(recording.answers);
    return replayInMemory(recording.header, recording.scoreFile, answers, display, speed, idleLimit,
                          firstGame);
}

ReplayOutcome replayInMemory(RecordingReader& recording, Platform* display, double speed, double idleLimit,
                             int firstGame) {
    return replayInMemory(recording.header(), recording.scoreFile(), recording, display, speed, idleLimit,
                          firstGame);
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
