#include "main/replays.h"

#include "console/console.h"
#include "console/safe_file.h"
#include "platform/replay/replay_platform.h"
#include "scores/score_file.h"
#include "scores/score_store.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

// Read and written with stdio, not streams, so that the page does not carry the streams' machinery.
std::optional<std::string> fileBytes(const fs::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    // No value stands for a file that cannot be read, which differs from an empty string for an
    // empty file. Recordings keep that difference for the score file.
    if (!in) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.append(chunk, got);
    // fread gives 0 both at the end and on an error, so the stream is asked which it was, before
    // fclose makes it unusable.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return std::nullopt;
    return bytes;
}

// A folder of our own under the system's temporary folder, removed with this object.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "zigzo-replay.XXXXXX").string();
        // mkdtemp writes the real name over the six X characters in place, so it needs the
        // string's own writable buffer.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw ReplayError("cannot make a scratch folder for the replay");
        path_ = pattern;
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor that may run while another exception unwinds.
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

SessionRecorder::SessionRecorder(Platform& backend, const fs::path& scoreFile)
    : SessionRecorder(backend, nullptr) {
    // The tables are copied at construction, so the recorder has to be made before the game
    // starts: a replay needs them as the session found them, not as it left them.
    recording_.scoreFile = fileBytes(scoreFile);
}

SessionRecorder::SessionRecorder(Platform& backend, const std::string* scoreFileBytes) : recorder_(backend) {
    recording_.header.gameVersion = gameVersion();
    // Asked of the backend itself: the game never sees this answer.
    recording_.header.date = backend.today();
    startTick_ = backend.ticksSinceMidnight();
    // A null pointer means that the session had no score file, and the recording then holds none.
    if (scoreFileBytes) recording_.scoreFile = *scoreFileBytes;
}

std::function<void(const GameResult&)> SessionRecorder::gameEnded() {
    // The function keeps a pointer to this recorder, so the recorder must stay in place and alive
    // for as long as the game may call it.
    return [this](const GameResult& result) {
        recording_.header.mode = result.classic ? "classic" : "levels";
        recording_.header.score = result.score;
        // Stores a copy of the header with the number of answers given so far. recording_ keeps
        // the header of the latest game, which is the one text() writes; textUpToGame() uses these
        // copies.
        games_.push_back({recording_.header, recorder_.answers().size()});
    };
}

std::string SessionRecorder::text() const {
    Recording recording = recording_;
    recording.answers = recorder_.answers();
    return writeRecording(recording);
}

// Cuts the session off where the given game ended: if 40 answers had been given by then, the first
// 40 are written under that game's header. The index must be below gamesEnded().
std::string SessionRecorder::textUpToGame(size_t game) const {
    Recording recording = recording_;
    recording.header = games_[game].header;
    const std::vector<ReplayAnswer>& all = recorder_.answers();
    recording.answers.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(games_[game].answers));
    return writeRecording(recording);
}

bool writeRecordingFile(const fs::path& file, const std::string& text, std::string& error) {
    // Through the player's own links only, in a folder no one else may tamper with (safe_file.h).
    if (const int failed = writeFileSafely(file, text, 0666)) {
        error = "cannot write " + file.string() + ": " + fileErrorText(failed);
        return false;
    }
    return true;
}

Recording readRecordingFile(const fs::path& file) {
    std::error_code error;
    // Asked first because opening a folder for reading can succeed on some systems and fail only
    // at the read. An error in the question itself counts as no, and the read below then reports
    // the trouble.
    if (fs::is_directory(file, error)) throw ReplayError("it is a folder, not a recording");
    const std::optional<std::string> text = fileBytes(file);
    if (!text) throw ReplayError("cannot read it");
    return readRecording(*text, gameVersion());
}

namespace {

// The replay on `scores`, which holds the recording's copy of the tables (or nothing where the
// session found no file).
ReplayOutcome replayOn(ScoreStore& scores, const Recording& recording, Platform* display, double speed) {
    ReplayOutcome outcome;
    ReplayPlatform platform(recording.answers, display, speed);
    Console console(platform);
    try {
        outcome.program =
            runProgram(console, scores, [&](const GameResult& result) { outcome.lastGame = result; });
        outcome.ranToTheEnd = platform.ranToTheEnd();
        if (!outcome.ranToTheEnd) {
            outcome.line = "the replay diverged: the game ended after answer " +
                           std::to_string(platform.answersGiven()) + " of " +
                           std::to_string(recording.answers.size());
        }
    } catch (const ReplayStopped& stopped) {
        // A recording of the session up to the end of a game (the web page's Share link) runs out
        // where the game asks on after it: that is its end, once a game has ended in it.
        if (stopped.why == ReplayStopped::Why::RanOut && outcome.lastGame)
            outcome.ranToTheEnd = true;
        else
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

} // namespace

ReplayOutcome replaySession(const Recording& recording, Platform* display, double speed) {
    ScratchFolder scratch;
    const fs::path scoreFile = scratch.path() / "ZIGZO4.HST";
    if (recording.scoreFile) {
        std::string error;
        if (!writeRecordingFile(scoreFile, *recording.scoreFile, error)) throw ReplayError(error);
    }
    ScoreFileStore scores(scoreFile);
    return replayOn(scores, recording, display, speed);
}

ReplayOutcome replayInMemory(const Recording& recording, Platform* display, double speed) {
    MemoryScoreStore scratch(recording.scoreFile);
    return replayOn(scratch, recording, display, speed);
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

// Reads the options in one pass and checks their combinations afterwards, so their order does not
// matter. An option given twice keeps its last value. No value is returned on misuse, and misuse
// then holds the line for the player.
std::optional<SessionOptions> parseSessionOptions(const std::vector<std::string>& args, std::string& misuse) {
    SessionOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> std::optional<std::string> {
            // An empty value counts as missing. Otherwise the index moves on, so that the loop
            // does not take the value for an option of its own.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                misuse = "option '" + arg + "' needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--record" || arg == "--replay" || arg == "--replays") {
            const std::optional<std::string> file = value();
            if (!file) return std::nullopt;
            (arg == "--record" ? o.record : arg == "--replay" ? o.replay : o.replays) = *file;
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--speed") {
            const std::optional<std::string> text = value();
            if (!text) return std::nullopt;
            char* end = nullptr;
            o.speed = std::strtod(text->c_str(), &end);
            // Refuses text without a number, text with something after it such as "2x", and values
            // out of range. A NaN passes both range comparisons, so isfinite has to catch it.
            if (end == text->c_str() || *end != '\0' || !std::isfinite(o.speed) || o.speed <= 0 ||
                o.speed > 1000) {
                misuse = "option '--speed' needs a number above 0 and at most 1000, not '" + *text + "'";
                return std::nullopt;
            }
        } else {
            misuse = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
    }
    // The first rule broken gives the message. A speed of 1 counts as none given, so "--speed 1"
    // is accepted without --replay and with --check.
    if (o.records() && o.replay)
        misuse = std::string(o.record ? "--record" : "--replays") + " and --replay do not go together";
    else if (o.record && o.replays)
        misuse = "--record and --replays do not go together";
    else if ((o.check || o.speed != 1) && !o.replay)
        misuse = "--check and --speed go with --replay FILE";
    else if (o.check && o.speed != 1)
        misuse = "--check plays at once: it takes no --speed";
    else
        return o;
    return std::nullopt;
}

ProgramResult runSession(Platform& backend, ScoreStore& scores, SessionRecorder* recorder) {
    Console console(recorder ? recorder->platform() : backend);
    return recorder ? runProgram(console, scores, recorder->gameEnded()) : runProgram(console, scores);
}

namespace {

void complain(const char* program, const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", program, line.c_str());
}

constexpr const char* KeptSuffix = ".zigzo";

// How many entries of the tables hold this result.
int entriesOf(const ScoreTables& tables, const GameResult& result) {
    const auto& table = tables.tables[result.classic ? 1 : 0];
    return static_cast<int>(std::count_if(table.begin(), table.end(), [&](const ScoreEntry& entry) {
        // The tables hold floats, so the result is converted in the same way before the
        // comparison; from 16777217 on, neighbouring whole scores can become equal.
        return entry.score == static_cast<float>(result.score);
    }));
}

// Removes the folder's kept recordings whose entry has left the tables; of those with the same result,
// the newest as many as the tables hold of it stay. Only what the programs wrote goes: regular files
// of the player's with a kept recording's name (a link, a folder or another user's file so named stays,
// without a word).
void prune(const fs::path& folder, const ScoreTables& tables, const char* program) {
    FileSystem& files = posixFileSystem();
    std::vector<std::string> names;
    if (files.folderNames(folder.string(), names) != 0) {
        complain(program, "cannot look through " + folder.string() + ": " + fileErrorText(errno));
        return;
    }
    std::vector<std::pair<std::string, GameResult>> kept;
    for (const std::string& name : names) {
        const std::optional<GameResult> result = keptRecordingResult(name);
        struct stat info {};
        if (result && files.lstat((folder / name).string(), info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == files.effectiveUser())
            kept.emplace_back(name, *result);
    }
    // The names end in the date and time, so the newest of one result sort last.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < kept.size(); ++i) {
        int newer = 0;
        for (size_t j = 0; j < i; ++j)
            newer += kept[j].second == kept[i].second;
        if (newer < entriesOf(tables, kept[i].second)) continue;
        // Gone already: another session ending at the same time pruned it.
        if (files.unlink((folder / kept[i].first).string()) != 0 && errno != ENOENT)
            complain(program,
                     "cannot remove " + (folder / kept[i].first).string() + ": " + fileErrorText(errno));
    }
}

// The replays folder, made when missing: "" and a line when it cannot be used. Another user's link in
// its place is refused, and so is another user's folder that others may write; the player's own link
// is followed, and `linked` set.
fs::path replaysFolder(const fs::path& given, bool& linked, const char* program) {
    const auto refuse = [&](const std::string& why) {
        complain(program, "the recording was not kept: " + why);
        return fs::path();
    };
    fs::path folder;
    if (const int error = resolveLinks(given, folder))
        return refuse(given.string() + ": " + fileErrorText(error));
    linked = folder != given;
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) return refuse("cannot make " + given.string() + ": " + failed.message());
    if (const int error = checkFolder(folder)) {
        if (error == FolderOpenToOthers)
            return refuse(given.string() + " is a folder of another user's that others may write in");
        return refuse(given.string() + ": " + fileErrorText(error));
    }
    return folder;
}

} // namespace

// Builds the name that keptRecordingResult takes apart again, so the two must change together.
// Fixed widths for date and time make the order of the text the order in time, which prune relies
// on.
std::string keptRecordingName(const ReplayHeader& header, std::int64_t startTick) {
    // Held between 0 and 86399, since rounding a tick just before midnight could give 86400, a
    // time of 24:00:00. As an example, 45296 seconds become 123456: 12 hours, 34 minutes and 56
    // seconds.
    const std::int64_t seconds = std::min<std::int64_t>(
        std::llround(static_cast<double>(std::max<std::int64_t>(startTick, 0)) * TickSeconds), 86399);
    char rest[64];
    std::snprintf(rest, sizeof rest, "-%lld-%04d-%02d-%02d-%02lld%02lld%02lld",
                  static_cast<long long>(header.score), header.date.year, header.date.month, header.date.day,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    std::string name = header.mode;
    name += rest;
    name += KeptSuffix;
    return name;
}

std::optional<GameResult> keptRecordingResult(const std::string& name) {
    // MODE-SCORE-YYYY-MM-DD-HHMMSS.zigzo
    const size_t dash = name.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string mode = name.substr(0, dash);
    if (mode != "classic" && mode != "levels") return std::nullopt;
    const size_t scoreEnd = name.find('-', dash + 1);
    // Allows one to nine digits, so the stol below cannot overflow even a 32-bit long. A negative
    // score has its minus sign right after the first dash and is refused here as an empty one.
    if (scoreEnd == std::string::npos || scoreEnd == dash + 1 || scoreEnd - dash > 10) return std::nullopt;
    const std::string score = name.substr(dash + 1, scoreEnd - dash - 1);
    const std::string rest = name.substr(scoreEnd + 1);
    const std::string shape = "dddd-dd-dd-dddddd";
    // The 17 characters of the shape and the 6 of the suffix make exactly 23, so the loop below
    // stays within the string.
    if (rest.size() != shape.size() + std::string(KeptSuffix).size() || !rest.ends_with(KeptSuffix))
        return std::nullopt;
    // A 'd' in the shape stands for a digit and the rest are dashes. The digits are not checked as
    // a date, so a month of 99 passes.
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(rest[i])) : rest[i] != '-')
            return std::nullopt;
    if (!std::all_of(score.begin(), score.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return GameResult{mode == "classic", std::stol(score)};
}

void keepRecording(const SessionOptions& options, const SessionRecorder& recorder, const char* program,
                   const fs::path& scoreFile) {
    std::string error;
    const std::string text = recorder.text();
    if (options.record) {
        if (!writeRecordingFile(*options.record, text, error))
            complain(program, "the recording was not saved: " + error);
        return;
    }
    if (!options.replays) return;
    bool linked = false;
    const fs::path folder = replaysFolder(*options.replays, linked, program);
    if (folder.empty()) return;
    // The first failure is the one line: the files after it would fail alike (a folder we may not
    // write, a full disk), and nothing is pruned after it.
    if (!writeRecordingFile(folder / "last.zigzo", text, error)) {
        complain(program, "the recording was not kept: " + error);
        return;
    }
    // The tables as the session left them; without them no named recording is made or removed.
    ScoreTables tables;
    try {
        tables = loadScores(scoreFile);
    } catch (...) {
        return;
    }
    // Each game whose entry is in the tables, under its mode, score and the session's start: the
    // session up to that game's end, and for the last game the whole session (written last, so it is
    // the one kept when two games of a session share a name).
    const auto inTheTables = [&](const ReplayHeader& header) {
        return header.mode != "none" &&
               entriesOf(tables, {header.mode == "classic", static_cast<long>(header.score)}) > 0;
    };
    for (size_t game = 0; game < recorder.gamesEnded(); ++game) {
        const ReplayHeader& header = recorder.headerOfGame(game);
        const bool last = game + 1 == recorder.gamesEnded();
        if (!inTheTables(header)) continue;
        const fs::path named = folder / keptRecordingName(header, recorder.startTick());
        if (!writeRecordingFile(named, last ? text : recorder.textUpToGame(game), error)) {
            complain(program, "the recording was not kept: " + error);
            return;
        }
    }
    // Never through a link: the files there may not be the programs'.
    if (!linked) prune(folder, tables, program);
}

std::optional<Recording> loadReplay(const SessionOptions& options, const char* program) {
    const fs::path& file = *options.replay;
    try {
        return readRecordingFile(file);
    } catch (const ReplayError& e) {
        // The messages of readRecordingFile say "it" for the file, so its name is put in front
        // here.
        complain(program, file.string() + ": " + e.what());
        return std::nullopt;
    }
}

// Returns the exit status: 0 for a replay that ran to its end and matches its header, or that was
// stopped while being watched, and otherwise 1.
int reportReplay(const SessionOptions& options, const char* program, const Recording& recording,
                 const ReplayOutcome& outcome) {
    const std::string file = options.replay->string();
    const std::string played = describeResult(outcome.lastGame);
    if (!outcome.ranToTheEnd) {
        // Tests how the line begins, so this depends on the wording of the ReplayStopped messages;
        // the divergence line begins "the replay diverged" and does not match.
        const bool stopped = outcome.line.rfind("the replay was", 0) == 0; // by the player or the break
        // Stopping a replay one is watching is no error, but a check that was stopped has not
        // shown anything and fails.
        if (!options.check && stopped) return 0;
        complain(program, file + ": " + outcome.line);
        if (options.check)
            std::printf("%s: %s; the recording did not run to its end\n", file.c_str(), played.c_str());
        return 1;
    }
    // A different result fails with or without --check, since the replay played another game than
    // the header tells of.
    if (!outcome.matchesHeader) {
        std::printf("%s: %s, but the recording's header says %s\n", file.c_str(), played.c_str(),
                    describeHeader(recording.header).c_str());
        return 1;
    }
    if (options.check) std::printf("%s: %s; the recording ran to its end\n", file.c_str(), played.c_str());
    return 0;
}

} // namespace zigzo
