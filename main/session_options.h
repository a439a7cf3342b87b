#pragma once
// The command line of both program entries: the options of recordings, the session they ask for,
// and what a replay's end says.

#include "console/platform.h"
#include "main/program.h"
#include "main/recording_files.h"
#include "platform/replay/replay_format.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zigzo {

class SessionRecorder;
class ScoreStore;

// The options of both program entries, zigzo and zigzo-window:
//   (none)                             plays
//   --record FILE                      plays, and writes the session's recording to FILE at the end
//   --replays DIR                      plays, and keeps the session's recording in DIR (keepRecording)
//   --replay FILE [--speed N]          plays a recording back, N times as fast (1)
//   --replay FILE --idle-limit S       ... with each screen that stood longer than S seconds standing S
//   --replay FILE --show-keys          ... with the game's keys shown on the status line as they come
//   --replay FILE --check              plays it back at once with no display: prints the result, and
//                                      ends with status 0 only when the recording ran to its end
//   --export FILE [--replays DIR]      writes the tables and DIR's kept recordings to FILE ("-": stdout)
//   --import FILE [--replays DIR]      merges an export's tables in and keeps its recordings in DIR
//                                      (FILE "-": stdin)
//   --shared                           plays with the machine's shared table (main/shared_scores.h),
//                                      beside any of the options of recording
//   --watch DIR [--idle-quit MINUTES]  lists the games in progress whose recordings go into DIR, and
//                                      follows one as it is played (main/watch.h)
//   --idle-quit MINUTES                plays, and ends the program as "Q" at the menu would once it has
//                                      waited that long for a key (a public server's guests)
struct SessionOptions {
    std::optional<std::filesystem::path> record;
    std::optional<std::filesystem::path> replays;
    std::optional<std::filesystem::path> replay;
    std::optional<std::filesystem::path> watch;
    bool check = false;
    double speed = 1;
    double idleLimit = 0; // none
    std::optional<std::string> exportTo;
    std::optional<std::string> importFrom;
    bool shared = false;
    double idleQuit = 0; // minutes; 0: none
    bool showKeys = false;
    bool records() const { return record || replays; }
};

// The options, or nothing and the line that says what is wrong in `misuse`.
std::optional<SessionOptions> parseSessionOptions(const std::vector<std::string>& args, std::string& misuse);

// "no key for 10 minutes, so the game ended": the line of a session the idle limit ended.
std::string idleQuitLine(double minutes);

// Runs the program on `backend` with its scores in `scores`, through `recorder`'s platform when
// there is one.
ProgramResult runSession(Platform& backend, ScoreStore& scores, SessionRecorder* recorder);

// The recording for --replay, or nothing after a line on stderr.
std::unique_ptr<RecordingReader> loadReplay(const SessionOptions& options, const char* program);
// What a replay's end says (the --check line, a divergence), and its exit status.
int reportReplay(const SessionOptions& options, const char* program, const Recording& recording,
                 const ReplayOutcome& outcome);
int reportReplay(const SessionOptions& options, const char* program, const RecordingReader& recording,
                 const ReplayOutcome& outcome);

// A line on stderr: "PROGRAM: LINE".
void complain(const char* program, const std::string& line);

} // namespace zigzo
