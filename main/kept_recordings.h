#pragma once
// The recordings kept in a replays folder: the last session's, and each game's that is in the
// tables, until its entry leaves them.

#include "main/program.h"
#include "main/session_options.h"
#include "main/session_recorder.h"
#include "platform/replay/recording_header.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zigzo {

struct ScoreTables;

// After the game, once the display is given back: writes the recording where the options ask for it.
// Into a replays folder (made when missing) go "last.zigzo", always, and for each game of the session
// that is in the tables of `scoreFile` as they now stand "MODE-SCORE-DATE-TIME-GAME.zigzo"
// (classic-175-2026-12-24-153012-2.zigzo: the session began then, and this was its second game). The
// folder's other recordings of that kind (and those named before each game had a name of its own,
// without -GAME) go once their entry has left the tables, so it never holds more than the tables'
// entries and the last. Only regular files of the player's named so are removed, and none where the
// folder is a link (the player's own: another user's link, or another user's folder that others may
// write, keeps nothing, with one line). Failures are lines on stderr, each starting with `program`;
// nothing else is touched.
void keepRecording(const SessionOptions& options, const SessionRecorder& recorder, const char* program,
                   const std::filesystem::path& scoreFile = "ZIGZO4.HST");

// The name a kept recording gets (`game`: its number in the session, from 1), and the mode and score
// read back from such a name, or from one of before each game had its own (MODE-SCORE-DATE-TIME.zigzo).
std::string keptRecordingName(const ReplayHeader& header, std::int64_t startTick, size_t game);
std::optional<GameResult> keptRecordingResult(const std::string& name);

// Of the kept recordings named (other names are passed over), those whose entry has left the tables:
// of those with the same result, all but the newest as many as the tables hold of it (newest by the
// session's start, then the game's number).
std::vector<std::string> recordingsToRemove(const std::vector<std::string>& names, const ScoreTables& tables);

// The names of the player's regular files in `folder` that are named as kept recordings, in order
// (nothing where the folder cannot be looked through).
std::vector<std::string> keptRecordingFiles(const std::filesystem::path& folder);

// Removes the folder's kept recordings whose entry has left the tables (recordingsToRemove); a
// failure is a line on stderr starting with `program`.
void pruneKeptRecordings(const std::filesystem::path& folder, const ScoreTables& tables, const char* program);

// The replays folder `given`, made when missing: "" and the reason in `why` where it cannot be used.
// Another user's link in its place is refused, and so is another user's folder that others may
// write; the player's own link is followed, and `linked` set (the programs then remove nothing there).
std::filesystem::path replaysFolder(const std::filesystem::path& given, bool& linked, std::string& why);

} // namespace zigzo
