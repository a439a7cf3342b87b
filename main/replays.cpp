#include "main/replays.h"

#include "console/console.h"
#include "console/safe_file.h"
#include "platform/replay/replay_platform.h"
#include "scores/memory_file_system.h"
#include "scores/score_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

// Read and written with stdio, not streams, so that the page does not carry the streams' machinery.
std::optional<std::string> fileBytes(const fs::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.append(chunk, got);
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

SessionRecorder::SessionRecorder(Platform& backend, const fs::path& scoreFile)
    : SessionRecorder(backend, Bytes{fileBytes(scoreFile)}) {}

SessionRecorder::SessionRecorder(Platform& backend, const std::string* scoreFileBytes)
    : SessionRecorder(backend,
                      Bytes{scoreFileBytes ? std::optional<std::string>(*scoreFileBytes) : std::nullopt}) {}

namespace {

// Asked of the backend itself: the game never sees these answers.
ReplayHeader headerOfToday(Platform& backend) {
    ReplayHeader header;
    header.gameVersion = gameVersion();
    header.date = backend.today();
    return header;
}

// A new file at `file` for a recording that grows, made as every file the programs write is
// (safe_file.h: through the player's own links only, in a folder no one else may tamper with, under a
// name no one can guess, then renamed over it), but kept open to be written on as the session goes:
// the file descriptor, or -1.
int newFileAt(const fs::path& file) {
    fs::path target;
    if (resolveLinks(file, target) != 0 || checkFolder(target.parent_path()) != 0) return -1;
    TempFile part(target, 0666);
    if (part.fd() < 0) return -1;
    const int fd = ::fcntl(part.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (part.place(target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SessionRecorder::SessionRecorder(Platform& backend, Bytes scoreFile)
    : header_(headerOfToday(backend)), startTick_(backend.ticksSinceMidnight()),
      stream_(header_, scoreFile.file,
              [this](size_t offset, std::string_view tail) {
                  if (toFile_) toFile_(offset, tail);
              }),
      recorder_(backend, &stream_) {}

SessionRecorder::~SessionRecorder() {
    if (file_ >= 0) ::close(file_);
}

void SessionRecorder::writeAsItGoes(const SessionOptions& options) {
    // Where it cannot be made, keepRecording tries again at the end, and says why.
    fs::path file;
    if (options.record) {
        file = *options.record;
    } else if (options.replays) {
        fs::path folder;
        if (resolveLinks(*options.replays, folder) != 0) return;
        std::error_code failed;
        fs::create_directories(folder, failed);
        if (failed || checkFolder(folder) != 0) return;
        file = folder / "last.zigzo";
    } else {
        return;
    }
    file_ = newFileAt(file);
    if (file_ < 0) return;
    filePath_ = file;
    fileWhole_ = true;
    toFile_ = [this](size_t offset, std::string_view tail) { written(offset, tail); };
    written(0, stream_.text());
}

void SessionRecorder::written(size_t offset, std::string_view tail) {
    if (file_ < 0) return;
    bool ok = true;
    for (size_t done = 0; ok && done < tail.size();) {
        const ssize_t n =
            ::pwrite(file_, tail.data() + done, tail.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The open chunk never shrinks, but a file longer than the text would not read.
    if (ok && fileSize_ > offset + tail.size())
        ok = ::ftruncate(file_, static_cast<off_t>(offset + tail.size())) == 0;
    fileSize_ = offset + tail.size();
    if (!ok) {
        ::close(file_);
        file_ = -1;
        fileWhole_ = false;
    }
}

std::optional<fs::path> SessionRecorder::writtenAsItWent() const {
    if (!fileWhole_ || file_ < 0) return std::nullopt;
    return filePath_;
}

std::function<void(const GameResult&)> SessionRecorder::gameEnded() {
    return [this](const GameResult& result) {
        header_.mode = result.classic ? "classic" : "levels";
        header_.score = result.score;
        stream_.endGame(header_.mode, header_.score);
        games_.push_back({header_, stream_.closedText() + RecordingStream::endAfter(stream_.lastCheck())});
    };
}

void SessionRecorder::finish() {
    stream_.finish();
}

std::string SessionRecorder::text() const {
    return stream_.text();
}

std::string SessionRecorder::textUpToGame(size_t game) const {
    return games_[game].end;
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
    // Not blocking: a FIFO would wait in open() for a writer that never comes.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw ReplayError(std::string("cannot read it: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw ReplayError(std::string("cannot read it: ") + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw ReplayError("it is a folder, not a recording");
    if (!S_ISREG(status.st_mode)) throw ReplayError("it is not a regular file, so not a recording");
    if (static_cast<std::uint64_t>(status.st_size) > MaxRecordingBytes)
        throw ReplayError("it is too long for a recording (more than " +
                          std::to_string(MaxRecordingBytes >> 20) + " MiB)");
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ReplayError(std::string("cannot read it: ") + std::strerror(errno));
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
        // It may be growing: what is there within the bound is read, no more.
        if (text.size() > MaxRecordingBytes)
            throw ReplayError("it is too long for a recording (more than " +
                              std::to_string(MaxRecordingBytes >> 20) + " MiB)");
    }
    ReadOptions options;
    options.gameVersion = gameVersion();
    options.partialEnd = true;
    return std::make_unique<RecordingReader>(text, options);
}

namespace {

// The replay on `scoreFile`, which holds the recording's copy of the tables (or nothing where the
// session found no file).
ReplayOutcome replayOn(const fs::path& scoreFile, const ReplayHeader& h, AnswerSource& answers,
                       Platform* display, double speed) {
    ReplayOutcome outcome;
    ReplayPlatform platform(answers, display, speed);
    Console console(platform);
    try {
        outcome.program =
            runProgram(console, scoreFile, [&](const GameResult& result) { outcome.lastGame = result; });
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
                           AnswerSource& answers, Platform* display, double speed) {
    ScratchFolder scratch;
    const fs::path scoreFile = scratch.path() / "ZIGZO4.HST";
    if (tables) {
        std::string error;
        if (!writeRecordingFile(scoreFile, *tables, error)) throw ReplayError(error);
    }
    return replayOn(scoreFile, header, answers, display, speed);
}

ReplayOutcome replayInMemory(const ReplayHeader& header, const std::optional<std::string>& tables,
                             AnswerSource& answers, Platform* display, double speed) {
    MemoryFileSystem scratch;
    const std::string scoreFile = "/replay/ZIGZO4.HST";
    if (scratch.makeFolder("/replay", 0755) != 0 ||
        (tables && scratch.putFile(scoreFile, *tables, 0644) != 0))
        throw ReplayError("cannot make a scratch copy of the tables for the replay");
    // In place of the system's for the replay's loads and saves, and the one before it put back after.
    class InPlace {
      public:
        explicit InPlace(FileSystem& scratch) { useFileSystem(&scratch); }
        InPlace(const InPlace&) = delete;
        InPlace& operator=(const InPlace&) = delete;
        ~InPlace() { useFileSystem(&before_); }

      private:
        FileSystem& before_ = systemFileSystem();
    };
    const InPlace inPlace(scratch);
    return replayOn(scoreFile, header, answers, display, speed);
}

} // namespace

ReplayOutcome replaySession(const Recording& recording, Platform* display, double speed) {
    AnswerList answers(recording.answers);
    return replayOnDisk(recording.header, recording.scoreFile, answers, display, speed);
}

ReplayOutcome replaySession(RecordingReader& recording, Platform* display, double speed) {
    return replayOnDisk(recording.header(), recording.scoreFile(), recording, display, speed);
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

std::optional<SessionOptions> parseSessionOptions(const std::vector<std::string>& args, std::string& misuse) {
    SessionOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> std::optional<std::string> {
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

ProgramResult runSession(Platform& backend, SessionRecorder* recorder) {
    Console console(recorder ? recorder->platform() : backend);
    if (!recorder) return runProgram(console);
    const ProgramResult result = runProgram(console, "ZIGZO4.HST", recorder->gameEnded());
    recorder->finish();
    return result;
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

std::string keptRecordingName(const ReplayHeader& header, std::int64_t startTick) {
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
    if (scoreEnd == std::string::npos || scoreEnd == dash + 1 || scoreEnd - dash > 10) return std::nullopt;
    const std::string score = name.substr(dash + 1, scoreEnd - dash - 1);
    const std::string rest = name.substr(scoreEnd + 1);
    const std::string shape = "dddd-dd-dd-dddddd";
    if (rest.size() != shape.size() + std::string(KeptSuffix).size() || !rest.ends_with(KeptSuffix))
        return std::nullopt;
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
    const std::optional<fs::path> written = recorder.writtenAsItWent();
    if (options.record) {
        if (written != options.record && !writeRecordingFile(*options.record, text, error))
            complain(program, "the recording was not saved: " + error);
        return;
    }
    if (!options.replays) return;
    bool linked = false;
    const fs::path folder = replaysFolder(*options.replays, linked, program);
    if (folder.empty()) return;
    // The first failure is the one line: the files after it would fail alike (a folder we may not
    // write, a full disk), and nothing is pruned after it.
    // Written as the session went, it is there already.
    if (written != folder / "last.zigzo" && !writeRecordingFile(folder / "last.zigzo", text, error)) {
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

std::unique_ptr<RecordingReader> loadReplay(const SessionOptions& options, const char* program) {
    const fs::path& file = *options.replay;
    try {
        return readRecordingFile(file);
    } catch (const ReplayError& e) {
        complain(program, file.string() + ": " + e.what());
        return nullptr;
    }
}

namespace {

int report(const SessionOptions& options, const char* program, const ReplayHeader& header, bool closed,
           const ReplayOutcome& outcome) {
    const std::string file = options.replay->string();
    const std::string played = describeResult(outcome.lastGame);
    if (!outcome.ranToTheEnd) {
        const bool stopped = outcome.line.rfind("the replay was", 0) == 0; // by the player or the break
        if (!options.check && stopped) return 0;
        complain(program, file + ": " + outcome.line);
        if (options.check)
            std::printf("%s: %s; the recording did not run to its end\n", file.c_str(), played.c_str());
        return 1;
    }
    if (!outcome.matchesHeader) {
        std::printf("%s: %s, but the recording's header says %s\n", file.c_str(), played.c_str(),
                    describeHeader(header).c_str());
        return 1;
    }
    if (options.check)
        std::printf("%s: %s; the recording ran to its end%s\n", file.c_str(), played.c_str(),
                    closed ? "" : " (where it was cut off: its session did not close it)");
    return 0;
}

} // namespace

int reportReplay(const SessionOptions& options, const char* program, const Recording& recording,
                 const ReplayOutcome& outcome) {
    return report(options, program, recording.header, true, outcome);
}

int reportReplay(const SessionOptions& options, const char* program, const RecordingReader& recording,
                 const ReplayOutcome& outcome) {
    return report(options, program, recording.header(), recording.closed(), outcome);
}

} // namespace zigzo
