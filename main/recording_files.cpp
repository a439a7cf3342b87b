#include "main/recording_files.h"

#include "console/console.h"
#include "console/safe_file.h"
#include "main/recorded_store.h"
#include "platform/replay/replay_platform.h"
#include "scores/score_store.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <sys/resource.h>

namespace zigzo {

namespace fs = std::filesystem;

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

// Whether the frame shows `text` at this row and column.
bool shows(const Grid& cells, int row, int column, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (cells[cellIndex(row, column + static_cast<int>(i))].code != static_cast<std::uint8_t>(text[i]))
            return false;
    return true;
}

// A frame of a crash: "CRASH!" flashing over the field, or the call for SPACE that follows it.
bool isCrashFrame(const Grid& cells) {
    return shows(cells, 12, 19, "CRASH!") || shows(cells, 5, 15, "PRESS SPACE");
}

// A game's title screen, with its menu.
bool isTitleFrame(const Grid& cells) {
    return shows(cells, 21, 1, "Press either C or L");
}

// A frame of play: the field's heading.
bool isPlayFrame(const Grid& cells) {
    return shows(cells, 1, 13, "THE ZIGZO GAME");
}

CalendarDate dateOfDay(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t m = (5 * dayOfYear + 2) / 153;
    const std::int64_t month = m < 10 ? m + 3 : m - 9;
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2)), static_cast<int>(month),
            static_cast<int>(dayOfYear - (153 * m + 2) / 5 + 1)};
}

// The answers as the replay takes them, watched for the day the recorded clock began on: the first
// date the recording holds, less the midnights its clock passed before it.
class ClockDate : public AnswerSource {
  public:
    explicit ClockDate(AnswerSource& answers) : answers_(answers) {}
    std::uint64_t count() const override { return answers_.count(); }
    void end() override { answers_.end(); }
    void rewind() override { answers_.rewind(); }
    ReplayAnswer next() override {
        const ReplayAnswer answer = answers_.next();
        if (answer.kind == ReplayAnswer::Kind::Clock || answer.kind == ReplayAnswer::Kind::WaitEnd) {
            if (!firstTick_) firstTick_ = answer.value;
            if (lastTick_ && answer.value < *lastTick_ - TicksPerDay / 2) ++midnights_;
            lastTick_ = answer.value;
        } else if (answer.kind == ReplayAnswer::Kind::Date) {
            if (!began_) began_ = dateOfDay(dayNumber(answer.calendarDate()) - midnights_);
            lastDate_ = answer.calendarDate();
        }
        return answer;
    }
    const std::optional<CalendarDate>& began() const { return began_; }
    const std::optional<CalendarDate>& lastDate() const { return lastDate_; }
    // The time from the clock's first reading to its last, in seconds.
    double seconds() const {
        if (!firstTick_) return 0;
        return static_cast<double>(*lastTick_ + midnights_ * TicksPerDay - *firstTick_) * SecondsPerTick;
    }
    // The clock's first reading, when it came soon after a midnight: the header's date may then be
    // the day before, read an instant before the clock.
    bool beganJustAfterMidnight() const { return firstTick_ && *firstTick_ < 2 * TicksPerSecond; }

  private:
    static constexpr std::int64_t TicksPerSecond = 18;
    static constexpr double SecondsPerTick = 0.05492549321979919;
    AnswerSource& answers_;
    std::optional<std::int64_t> firstTick_;
    std::optional<std::int64_t> lastTick_;
    std::int64_t midnights_ = 0;
    std::optional<CalendarDate> began_;
    std::optional<CalendarDate> lastDate_;
};

// The store the replayed program runs on, which notes the entry of every save before it is made.
class WatchedStore : public ScoreStore {
  public:
    explicit WatchedStore(ScoreStore& inner) : inner_(inner) {}
    StoredScores load() override { return inner_.load(); }
    void save(const Update& update) override {
        lastSave = entryOfUpdate(update);
        inSave = true;
        inner_.save(update);
        inSave = false;
    }
    std::optional<SavedEntry> lastSave;
    bool inSave = false;

  private:
    ScoreStore& inner_;
};

// The store a replay plays on: older recordings hold no answers of the high-score file, so the
// scratch copy answers alone.
ScoreStore& storeOf(const ReplayHeader& h, ReplayScoreStore& recorded, ScoreStore& scratch) {
    return recordsStoreAnswers(h.format) ? static_cast<ScoreStore&>(recorded) : scratch;
}

// A first pass over the recording, at once and unseen, for the status line: its length on the
// recorded clock, its games and their modes. The answers are rewound after it.
RecordingOverview surveyOf(const ReplayHeader& h, const std::optional<std::string>& tables,
                           AnswerSource& answers) {
    RecordingOverview overview;
    MemoryScoreStore scratch(tables);
    ReplayPlatform platform(answers, nullptr, 0);
    bool playedSinceEnd = false; // a game began after the last that ended (cut off in its play)
    platform.setFrameWatch([&](const Grid& cells) { playedSinceEnd = playedSinceEnd || isPlayFrame(cells); });
    Console console(platform);
    ReplayScoreStore recorded(scratch, platform);
    try {
        runProgram(console, storeOf(h, recorded, scratch), [&](const GameResult& result) {
            overview.modes.emplace_back(result.classic ? "Classic" : "Levels");
            playedSinceEnd = false;
        });
    } catch (const std::exception&) {
        // Where the recording stops or fails, so does its length; the replay itself says why.
    }
    overview.ticks = platform.recordedTicks();
    overview.games = static_cast<int>(overview.modes.size()) + (playedSinceEnd ? 1 : 0);
    answers.rewind();
    return overview;
}

// The replay on the recording's copy of the tables (or nothing where the session found no file),
// in memory: a replay writes nothing outside it (no scratch file, no flush to the disk), so a check
// costs only the game's own work. A viewer that goes back a game has it played again from its start.
ReplayOutcome replayOn(const ReplayHeader& h, const std::optional<std::string>& tables, AnswerSource& given,
                       Platform* display, double speed, double idleLimit, int firstGame, bool showKeys) {
    const RecordingOverview overview = display ? surveyOf(h, tables, given) : RecordingOverview{};
    std::optional<ViewerState> viewer; // carried on from a replay restarted at a game
    for (;;) {
        ReplayOutcome outcome;
        MemoryScoreStore scratch(tables);
        ClockDate answers(given);
        ReplayPlatform platform(answers, display, speed);
        platform.setShowKeys(showKeys);
        if (viewer) platform.carryOn(*viewer);
        platform.setIdleLimit(idleLimit);
        platform.skipGames(firstGame - 1);
        platform.setCrashFrames(isCrashFrame);
        platform.setTitleFrames(isTitleFrame);
        platform.setOverview(overview);
        Console console(platform);
        ReplayScoreStore recorded(scratch, platform);
        WatchedStore store(storeOf(h, recorded, scratch));
        try {
            outcome.program = runProgram(console, store, [&](const GameResult& result) {
                outcome.lastGame = result;
                platform.gameEnded();
            });
            outcome.ranToTheEnd = platform.ranToTheEnd();
            if (!outcome.ranToTheEnd) {
                outcome.line = "the replay diverged: the game ended after answer " +
                               std::to_string(platform.answersGiven()) + " of " +
                               std::to_string(answers.count());
            }
        } catch (const ReplayStopped& stopped) {
            if (stopped.why == ReplayStopped::Why::Restart) {
                viewer = platform.viewer();
                firstGame = stopped.game;
                given.rewind();
                continue;
            }
            // A recording of the session up to the end of a game (the web page's Share link) runs
            // out where the game asks on after it: that is its end, once a game has ended in it.
            if (stopped.why == ReplayStopped::Why::RanOut && outcome.lastGame)
                outcome.ranToTheEnd = true;
            else
                outcome.line = stopped.what();
            outcome.ranOutInSave = stopped.why == ReplayStopped::Why::RanOut && store.inSave;
        }
        outcome.lastSave = store.lastSave;
        outcome.clockSeconds = answers.seconds();
        outcome.lastDate = answers.lastDate();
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
        if (answers.began()) {
            const std::int64_t headerDay = dayNumber(h.date), clockDay = dayNumber(*answers.began());
            outcome.clockDate = answers.began();
            outcome.datesAgree =
                headerDay == clockDay || (headerDay == clockDay - 1 && answers.beganJustAfterMidnight());
        }
        return outcome;
    }
}

} // namespace

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (any numbers: a damaged date
// gives some day, never a fault).
std::int64_t dayNumber(const CalendarDate& d) {
    const std::int64_t month = d.month;
    const std::int64_t year = std::int64_t{d.year} - (month <= 2);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

std::string isoDate(const CalendarDate& d) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// The tables a save's entry is found on: every entry its table's default, so a new entry (which beat
// a sixth score of at least DefaultScore) goes in at rank 1.
static const std::string& defaultTableBytes() {
    static const std::string bytes = [] {
        ScoreTables tables;
        for (int t = 1; t <= TableCount; ++t)
            for (ScoreEntry& entry : tables.tables[static_cast<size_t>(t - 1)])
                entry = defaultEntry(t);
        return formatScores(tables);
    }();
    return bytes;
}

// The entry a save's update makes: the update run on the default tables, and the rank 1 that changed.
std::optional<SavedEntry> entryOfUpdate(const ScoreStore::Update& update) {
    std::string bytes;
    for (const ScoreLine& line : update(StoredScores{defaultTableBytes(), true}))
        bytes += line.bytes;
    const ScoreTables saved = parseScores(bytes);
    for (int t = 1; t <= TableCount; ++t) {
        const ScoreEntry& first = saved.tables[static_cast<size_t>(t - 1)][0];
        if (!(first == defaultEntry(t))) return SavedEntry{t, first.score, first.name, saved.SaveYear};
    }
    return std::nullopt;
}

ReplayOutcome replaySession(const Recording& recording, Platform* display, double speed, double idleLimit,
                            bool showKeys) {
    AnswerList answers(recording.answers);
    return replayOn(recording.header, recording.scoreFile, answers, display, speed, idleLimit, 1, showKeys);
}

ReplayOutcome replaySession(RecordingReader& recording, Platform* display, double speed, double idleLimit,
                            bool showKeys) {
    return replayOn(recording.header(), recording.scoreFile(), recording, display, speed, idleLimit, 1,
                    showKeys);
}

ReplayOutcome replayInMemory(const Recording& recording, Platform* display, double speed, double idleLimit,
                             int firstGame, bool showKeys) {
    AnswerList answers(recording.answers);
    return replayOn(recording.header, recording.scoreFile, answers, display, speed, idleLimit, firstGame,
                    showKeys);
}

ReplayOutcome replayInMemory(RecordingReader& recording, Platform* display, double speed, double idleLimit,
                             int firstGame, bool showKeys) {
    return replayOn(recording.header(), recording.scoreFile(), recording, display, speed, idleLimit,
                    firstGame, showKeys);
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

std::string disagreement(const ReplayHeader& header, const ReplayOutcome& outcome) {
    std::string line;
    if (!outcome.matchesHeader)
        line =
            describeResult(outcome.lastGame) + ", but the recording's header says " + describeHeader(header);
    if (!outcome.datesAgree && outcome.clockDate)
        line += std::string(line.empty() ? "the recording's header" : "; its header") + " dates it " +
                isoDate(header.date) + ", but its clock " + isoDate(*outcome.clockDate);
    return line;
}

} // namespace zigzo
