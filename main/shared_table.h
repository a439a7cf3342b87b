#pragma once
// The machine's shared high-score table and its one writer, zigzo-score: what the helper checks of a
// recording before its entry goes in, its session tokens, and the insertion under the folder's lock.
// The helper's program (main/score_helper.cpp) adds the hostile caller's side: the environment, the
// descriptors and the privilege.
//
// A session in shared mode calls the helper once as it starts (`zigzo-score --begin`), which notes
// the calling user, the start of the recording and the time in a token file of the shared folder
// (which only the games group may open) and gives the game the token's id. At a name prompt the game
// hands the helper the recording up to that save (`zigzo-score --save ID MODE SCORE`): the helper
// replays it in memory and inserts the entry the replay's save makes, and only that one.

#include "main/recording_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zigzo {

// What a session's token file holds: the user it was given to, the start of the recording it was
// given for (a hash of its header and tables), and when (the clock since boot, which no one sets, and
// the real time, for the pruning of tokens never used).
struct SessionToken {
    std::uint32_t uid = 0;
    std::uint64_t recordingStart = 0;
    std::int64_t bootNanos = 0;
    std::int64_t realSeconds = 0;
};
std::string tokenText(const SessionToken& token);
std::optional<SessionToken> parseToken(std::string_view text);
// The name of a token's file in the shared folder; an id is 32 lower-case hex digits, anything else
// is no id.
std::optional<std::string> tokenFileName(std::string_view id);
// The hash of the recording's start, its header line and its tables' chunk.
std::uint64_t recordingStartOf(std::string_view recording);

// The claim a game makes with the recording it hands over: the mode and the final score.
struct EntryClaim {
    bool classic = false;
    long score = 0;
};
// "classic" or "levels" and a whole number, as the game passes them; nothing for anything else.
std::optional<EntryClaim> parseClaim(std::string_view mode, std::string_view score);

// What the check of a recording found: the entry to insert, or the one line that says why not.
struct EntryCheck {
    std::optional<SavedEntry> entry;
    std::string refusal;
};

// Replays the recording (at most MaxRecordingBytes of it) in memory and checks that it ends at a
// game's save into the tables, that its game is the one claimed, that the date saved with it is
// within a day of `today`, and that its clock did not run slower than the real time the helper
// measured since the session began (`realSeconds`) by more than 5 % (a short allowance for the
// programs' own start). The entry is made file-safe and bounded as the game makes names.
EntryCheck checkRecording(std::string_view recording, const EntryClaim& claim, const CalendarDate& today,
                          double realSeconds);

// The slowest clock taken, as a share of the real time, and the allowance, in seconds.
inline constexpr double SlowestClock = 0.95;
inline constexpr double ClockAllowance = 2.0;

// The entry as one line (tab-separated fields) for the helper's two halves, and back; nothing for a
// line that is not one the check makes.
std::string entryLine(const SavedEntry& entry);
std::optional<SavedEntry> parseEntryLine(std::string_view line);

// Inserts the entry into the score file in the working directory (the shared folder) under the
// folder's lock with the game's own insertion rule and safe save: the file as the save found it is
// returned (the shipped tables' bytes where there was none). Fails as the score file's save fails.
std::string insertSharedEntry(const SavedEntry& entry);

// The shared file's bytes in the working directory, or the shipped tables where there is none.
std::string sharedTableBytes();

} // namespace zigzo
