/*
 * Turns a command line into checked options, runs the program with or without a recorder, and
 * turns a replay's outcome into messages and a status. Options are read one by one first and
 * judged together afterwards, so their order on the command line does not matter to the rules on
 * which go together. A bad command line comes back to the caller as text, while trouble with a
 * recording is printed here. loadReplay and both forms of reportReplay dereference options.replay,
 * so they need options in which it is set.
 */
#include "main/session_options.h"

#include "console/console.h"
#include "main/session_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zigzo {

namespace fs = std::filesystem;

// The line is an argument and not the format, so a % in a file name prints as it stands.
void complain(const char* program, const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", program, line.c_str());
}

// On a misuse the result is empty and `misuse` holds the reason; on success `misuse` is left
// untouched. An option given twice keeps its last value.
std::optional<SessionOptions> parseSessionOptions(const std::vector<std::string>& args, std::string& misuse) {
    SessionOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and steps `i` past it, so the loop does
        // not read it as an option. `arg` still refers to the option itself, which lets later
        // messages name it. An empty value counts as a missing one.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                misuse = "option '" + arg + "' needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // The chain of conditionals yields the member itself, so one assignment fills whichever
        // the option names.
        if (arg == "--record" || arg == "--replay" || arg == "--replays" || arg == "--watch") {
            const std::optional<std::string> file = value();
            if (!file) return std::nullopt;
            (arg == "--record"   ? o.record
             : arg == "--replay" ? o.replay
             : arg == "--watch"  ? o.watch
                                 : o.replays) = *file;
        } else if (arg == "--export" || arg == "--import") {
            const std::optional<std::string> file = value();
            if (!file) return std::nullopt;
            (arg == "--export" ? o.exportTo : o.importFrom) = *file;
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--shared") {
            o.shared = true;
        } else if (arg == "--show-keys") {
            o.showKeys = true;
        } else if (arg == "--speed") {
            const std::optional<std::string> text = value();
            if (!text) return std::nullopt;
            char* end = nullptr;
            o.speed = std::strtod(text->c_str(), &end);
            // The whole text must be a number: "2x" stops strtod at the x and is refused. isfinite
            // is needed for "nan", which would slip through both range comparisons.
            if (end == text->c_str() || *end != '\0' || !std::isfinite(o.speed) || o.speed <= 0 ||
                o.speed > 1000) {
                misuse = "option '--speed' needs a number above 0 and at most 1000, not '" + *text + "'";
                return std::nullopt;
            }
        } else if (arg == "--idle-limit") {
            const std::optional<std::string> text = value();
            if (!text) return std::nullopt;
            char* end = nullptr;
            o.idleLimit = std::strtod(text->c_str(), &end);
            // The lower bound of 0.5 lets the rules below read idleLimit > 0 as "the option was
            // given".
            if (end == text->c_str() || *end != '\0' || !std::isfinite(o.idleLimit) || o.idleLimit < 0.5 ||
                o.idleLimit > 86400) {
                misuse =
                    "option '--idle-limit' needs a number of seconds from 0.5 to 86400, not '" + *text + "'";
                return std::nullopt;
            }
        } else if (arg == "--idle-quit") {
            const std::optional<std::string> text = value();
            if (!text) return std::nullopt;
            char* end = nullptr;
            o.idleQuit = std::strtod(text->c_str(), &end);
            if (end == text->c_str() || *end != '\0' || !std::isfinite(o.idleQuit) || o.idleQuit <= 0 ||
                o.idleQuit > 720) {
                misuse = "option '--idle-quit' needs a number of minutes above 0 and at most 720, not '" +
                         *text + "'";
                return std::nullopt;
            }
        } else {
            misuse = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
    }
    // The first rule that matches gives the message, so the order decides what is reported:
    // --export with --import and --record is told about the first two. The rules look at values,
    // so --speed 1 counts as no --speed. --watch with --show-keys passes the first rule but is
    // refused by the last, as there is no --replay.
    if (o.watch && (o.records() || o.replay || o.shared || o.exportTo || o.importFrom || o.check ||
                    o.speed != 1 || o.idleLimit > 0))
        misuse = "--watch goes alone, or with --idle-quit";
    else if (o.exportTo && o.importFrom)
        misuse = "--export and --import do not go together";
    else if ((o.exportTo || o.importFrom) &&
             (o.record || o.replay || o.check || o.speed != 1 || o.idleLimit > 0 || o.idleQuit > 0))
        misuse = std::string(o.exportTo ? "--export" : "--import") + " goes with --replays DIR alone";
    else if (o.shared && (o.exportTo || o.importFrom))
        misuse = std::string(o.exportTo ? "--export" : "--import") + " and --shared do not go together";
    else if (o.shared && o.replay)
        misuse = "--shared plays with the shared table: it does not go with --replay";
    else if (o.records() && o.replay)
        misuse = std::string(o.record ? "--record" : "--replays") + " and --replay do not go together";
    else if (o.record && o.replays)
        misuse = "--record and --replays do not go together";
    else if ((o.check || o.speed != 1) && !o.replay)
        misuse = "--check and --speed go with --replay FILE";
    else if (o.check && o.speed != 1)
        misuse = "--check plays at once: it takes no --speed";
    else if (o.idleLimit > 0 && (!o.replay || o.check))
        misuse = "--idle-limit goes with --replay FILE, and not with --check";
    else if (o.idleQuit > 0 && o.replay)
        misuse = "--idle-quit and --replay do not go together";
    else if (o.showKeys && (!o.replay || o.check))
        misuse = "--show-keys goes with --replay FILE, and not with --check";
    else
        return o;
    return std::nullopt;
}

// Whole minutes from 1 up are told in minutes, anything else in rounded seconds, at least 1: 2
// gives "2 minutes", 1.5 gives "90 seconds", 0.5 gives "30 seconds".
std::string idleQuitLine(double minutes) {
    char amount[32];
    if (minutes >= 1 && minutes == std::floor(minutes))
        std::snprintf(amount, sizeof amount, "%.0f minute%s", minutes, minutes == 1 ? "" : "s");
    else
        std::snprintf(amount, sizeof amount, "%.0f seconds", std::max(1.0, std::round(minutes * 60)));
    return std::string("no key for ") + amount + ", so the game ended";
}

// With a recorder, the console and the scores both go through it, so the program runs on the
// recorder's platform and store instead of the ones passed in. finish() comes after the program
// has returned and before its result is handed on; an exception from runProgram skips it.
ProgramResult runSession(Platform& backend, ScoreStore& scores, SessionRecorder* recorder) {
    Console console(recorder ? recorder->platform() : backend);
    if (!recorder) return runProgram(console, scores);
    const ProgramResult result = runProgram(console, recorder->store(scores), recorder->gameEnded());
    recorder->finish();
    return result;
}

// A ReplayError is reported here and becomes a null result, which the caller must test for; other
// exceptions pass through.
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

// Returns 0 or 1. Failures give 1 with or without --check, which adds a line on standard output
// and also makes a stopped replay a failure.
int report(const SessionOptions& options, const char* program, const ReplayHeader& header, bool closed,
           const ReplayOutcome& outcome) {
    const std::string file = options.replay->string();
    const std::string played = describeResult(outcome.lastGame);
    if (!outcome.ranToTheEnd) {
        // A prefix test on the outcome's wording: changing how those lines begin where they are
        // made would turn a plain stop into an error here.
        const bool stopped = outcome.line.rfind("the replay was", 0) == 0; // by the player or the break
        if (!options.check && stopped) return 0;
        complain(program, file + ": " + outcome.line);
        if (options.check)
            std::printf("%s: %s; the recording did not run to its end\n", file.c_str(), played.c_str());
        return 1;
    }
    // An empty text means that header and outcome agree. A difference is printed even without
    // --check.
    if (const std::string differs = disagreement(header, outcome); !differs.empty()) {
        std::printf("%s: %s\n", file.c_str(), differs.c_str());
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
    // A Recording counts as closed, so its report never carries the cut-off note.
    return report(options, program, recording.header, true, outcome);
}

int reportReplay(const SessionOptions& options, const char* program, const RecordingReader& recording,
                 const ReplayOutcome& outcome) {
    return report(options, program, recording.header(), recording.closed(), outcome);
}

} // namespace zigzo
