#include "main/recording_files.h"

#include "console/console.h"
#include "console/safe_file.h"
#include "platform/replay/replay_platform.h"
#include "scores/score_store.h"

namespace zigzo {

namespace fs = std::filesystem;

const char* gameVersion() {
    return ZIGZO_GAME_VERSION;
}

bool writeRecordingFile(const fs::path& file, const std::string& text, std::string& error) {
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
    options.gameVersion = gameVersion();
    options.partialEnd = true;
    return std::make_unique<RecordingReader>(text, options);
}

namespace {

// The replay on `scores`, which holds the recording's copy of the tables (or nothing where the
// session found no file).
ReplayOutcome replayOn(ScoreStore& scores, const ReplayHeader& h, AnswerSource& answers, Platform* display,
                       double speed) {
    ReplayOutcome outcome;
    ReplayPlatform platform(answers, display, speed);
    Console console(platform);
    try {
        outcome.program =
            runProgram(console, scores, [&](const GameResult& result) { outcome.lastGame = result; });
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

// On the recording's own copy of the tables, in memory: a replay writes nothing outside it (no scratch
// file, no flush to the disk), so a check costs only the game's own work.
ReplayOutcome replayInMemory(const ReplayHeader& header, const std::optional<std::string>& tables,
                             AnswerSource& answers, Platform* display, double speed) {
    MemoryScoreStore scratch(tables);
    return replayOn(scratch, header, answers, display, speed);
}

} // namespace

ReplayOutcome replaySession(const Recording& recording, Platform* display, double speed) {
    AnswerList answers(recording.answers);
    return replayInMemory(recording.header, recording.scoreFile, answers, display, speed);
}

ReplayOutcome replaySession(RecordingReader& recording, Platform* display, double speed) {
    return replayInMemory(recording.header(), recording.scoreFile(), recording, display, speed);
}

ReplayOutcome replayInMemory(const Recording& recording, Platform* display, double speed) {
    AnswerList answers(recording.answers);
    return replayInMemory(recording.header, recording.scoreFile, answers, display, speed);
}

ReplayOutcome replayInMemory(RecordingReader& recording, Platform* display, double speed) {
    return replayInMemory(recording.header(), recording.scoreFile(), recording, display, speed);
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
