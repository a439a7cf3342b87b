#pragma once
// Recording files written and read, and a recording played back: on its own copy of the tables in
// memory, so that the player's tables are never read or written by a replay, and a replay writes
// nothing at all.

#include "console/platform.h"
#include "main/program.h"
#include "platform/replay/replay_format.h"
#include "scores/score_store.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zigzo {

// The version of the game's rules, as recordings name it and as a replay asks of them. It changes
// only when a rule does (anything that makes a recorded session play differently), never with the
// release or the package, so a recording replays on every build of the same rules. A rule changed
// without it: Replays.SessionsTheGameRecordedInEveryFormatStillReplay fails on the shipped recordings.
inline constexpr const char* RulesVersion = "4.03";
const char* rulesVersion();

// For its lifetime, the soft limit on the size of files written (ulimit -f) raised to the hard one:
// the recording of a session that met that limit in its saves is still written where it may be. Only
// the recording's own writes are made under it; the saves of the tables meet the player's limit.
class FileSizeLimitLifted {
  public:
    FileSizeLimitLifted();
    ~FileSizeLimitLifted();
    FileSizeLimitLifted(const FileSizeLimitLifted&) = delete;
    FileSizeLimitLifted& operator=(const FileSizeLimitLifted&) = delete;

  private:
    bool lifted_ = false;
    std::uint64_t soft_ = 0;
};

// Writes the file whole or not at all (a new file beside it renamed over it: console/safe_file.h, so
// never through another user's link nor in another user's folder that others may write); false and
// "cannot write FILE: REASON" in `error`.
bool writeRecordingFile(const std::filesystem::path& file, const std::string& text, std::string& error);

// Reads a recording file: a regular file of at most MaxRecordingBytes, never waiting on a FIFO or a
// device. A last chunk cut off (the file is being written, or its session was killed) is left out.
// Fails with a ReplayError that names what is wrong, with the system's reason where it has one.
std::unique_ptr<RecordingReader> readRecordingFile(const std::filesystem::path& file);

// The entry a save of the tables makes: its table (1 Levels, 2 Classic), its score and name, and the
// year the tables are saved with.
struct SavedEntry {
    int table = 0;
    float score = 0;
    std::string name;
    float saveYear = 0;
};

// The entry a save's update makes (run on tables of default entries, where it goes in at rank 1), or
// nothing where it makes none.
std::optional<SavedEntry> entryOfUpdate(const ScoreStore::Update& update);

struct ReplayOutcome {
    bool ranToTheEnd = false;           // every answer given and the program ended where it had
    std::optional<GameResult> lastGame; // the replay's last game that ended
    bool matchesHeader = false;         // that game is the one the header names
    std::string line;                   // why it stopped, when it did not run to its end
    ProgramResult program;              // how the replayed program ended, when it did
    // The day the recorded clock began on (the first date the recording holds, less the midnights
    // its clock passed before it), where it holds one; and whether the header dates it so.
    std::optional<CalendarDate> clockDate;
    bool datesAgree = true;
    // The entry of the replay's last save of the tables, and whether the recording ran out in that
    // save (a recording of the session up to a name prompt's save, as the shared table's helper
    // takes one).
    std::optional<SavedEntry> lastSave;
    bool ranOutInSave = false;
    // The time the recorded clock covered, from its first reading to its last (midnights counted),
    // in seconds; and the last date the game asked for.
    double clockSeconds = 0;
    std::optional<CalendarDate> lastDate;
};

// Plays the recording back on its copy of the tables (a MemoryScoreStore): on `display` at `speed`
// (see ReplayPlatform), each screen that stood longer than `idleLimit` seconds standing that long
// (0: as it stood), the game's keys shown on the status line as they come where `showKeys`; or with
// no display at once. With a display the recording is first played through unseen, for the length
// and the games the status line tells; a viewer's jump back a game plays it again from its start.
ReplayOutcome replaySession(const Recording& recording, Platform* display, double speed, double idleLimit = 0,
                            bool showKeys = false);
ReplayOutcome replaySession(RecordingReader& recording, Platform* display, double speed, double idleLimit = 0,
                            bool showKeys = false);
// The same, by the name the web page calls it, shown from the title of game `firstGame` of the
// session (the games before it played at once, unseen).
ReplayOutcome replayInMemory(const Recording& recording, Platform* display, double speed,
                             double idleLimit = 0, int firstGame = 1, bool showKeys = false);
ReplayOutcome replayInMemory(RecordingReader& recording, Platform* display, double speed,
                             double idleLimit = 0, int firstGame = 1, bool showKeys = false);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (any numbers: a damaged date
// gives some day, never a fault), and the date as 2027-01-04.
std::int64_t dayNumber(const CalendarDate& d);
std::string isoDate(const CalendarDate& d);

// "Classic, final score 137", "Levels, final score 245", or "no game ended".
std::string describeResult(const std::optional<GameResult>& result);
std::string describeHeader(const ReplayHeader& header);
// Where the recording's header and its replay disagree, both sides in one line; empty where they agree:
// "Classic, final score 124, but the recording's header says Classic, final score 999",
// "the recording's header dates it 2027-01-05, but its clock 2027-01-04".
std::string disagreement(const ReplayHeader& header, const ReplayOutcome& outcome);

} // namespace zigzo
