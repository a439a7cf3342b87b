// The program entry: takes the terminal over, runs the program in it, and gives it back on every way
// out. It plays in the current directory, where its high-score file lives, and has no settings. Of
// the environment only the terminal backend reads anything: the terminal's type and colours (TERM,
// COLORTERM) and the locale's character set.
//
//   zigzo                              plays
//   zigzo --record FILE                plays, and writes the session's recording to FILE at the end
//   zigzo --replay FILE [--speed N]    plays a recording back, N times as fast (1)
//   zigzo --replay FILE --check        plays it back at once with no display: prints the result, and
//                                      ends with status 0 only when the recording ran to its end
// The launcher (dist/launcher.sh.in) passes these on.

#include "console/console.h"
#include "main/program.h"
#include "main/replays.h"
#include "platform/replay/replay_platform.h"
#include "platform/terminal/terminal_platform.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace {

struct Options {
    std::optional<std::string> record;
    std::optional<std::string> replay;
    bool check = false;
    double speed = 1;
};

[[noreturn]] void misuse(const std::string& line) {
    std::fprintf(stderr, "zigzo: %s\n", line.c_str());
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') misuse("option '" + arg + "' needs a value");
            return argv[++i];
        };
        if (arg == "--record") {
            o.record = value();
        } else if (arg == "--replay") {
            o.replay = value();
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--speed") {
            const std::string text = value();
            char* end = nullptr;
            o.speed = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !std::isfinite(o.speed) || o.speed <= 0 ||
                o.speed > 1000)
                misuse("option '--speed' needs a number above 0 and at most 1000, not '" + text + "'");
        } else {
            misuse("unexpected argument '" + arg + "'");
        }
    }
    if (o.record && o.replay) misuse("--record and --replay do not go together");
    if ((o.check || o.speed != 1) && !o.replay) misuse("--check and --speed go with --replay FILE");
    if (o.check && o.speed != 1) misuse("--check plays at once: it takes no --speed");
    return o;
}

int play(const Options& options) {
    std::optional<zigzo::SessionRecorder> recorder;
    int status = 1;
    try {
        zigzo::TerminalPlatform platform;
        if (options.record) recorder.emplace(platform, "ZIGZO4.HST");
        zigzo::Console console(recorder ? recorder->platform() : platform);
        const zigzo::ProgramResult result =
            recorder ? zigzo::runProgram(console, "ZIGZO4.HST", recorder->gameEnded())
                     : zigzo::runProgram(console);
        platform.giveBack();
        if (!result.finalLine.empty()) std::fprintf(stderr, "%s\n", result.finalLine.c_str());
        status = result.exitStatus;
    } catch (const std::exception& e) {
        // The platform is gone by now, so the terminal is back as it was.
        std::fprintf(stderr, "zigzo: %s\n", e.what());
    }
    // After the game, and never in its way: a recording that cannot be written is a line, no more.
    if (recorder) {
        std::string error;
        if (!zigzo::writeRecordingFile(*options.record, recorder->text(), error))
            std::fprintf(stderr, "zigzo: the recording was not saved: %s\n", error.c_str());
    }
    return status;
}

int replay(const Options& options) {
    const std::string& file = *options.replay;
    zigzo::Recording recording;
    try {
        recording = zigzo::readRecordingFile(file);
    } catch (const zigzo::ReplayError& e) {
        std::fprintf(stderr, "zigzo: %s: %s\n", file.c_str(), e.what());
        return 1;
    }
    zigzo::ReplayOutcome outcome;
    try {
        if (options.check) {
            outcome = zigzo::replaySession(recording, nullptr, 0);
        } else {
            zigzo::TerminalPlatform platform;
            outcome = zigzo::replaySession(recording, &platform, options.speed);
            platform.giveBack();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo: %s\n", e.what());
        return 1;
    }
    const std::string played = zigzo::describeResult(outcome.lastGame);
    if (!outcome.ranToTheEnd) {
        const bool stopped = outcome.line.rfind("the replay was", 0) == 0; // by the player or the break
        if (!options.check && stopped) return 0;
        std::fprintf(stderr, "zigzo: %s: %s\n", file.c_str(), outcome.line.c_str());
        if (options.check)
            std::printf("%s: %s; the recording did not run to its end\n", file.c_str(), played.c_str());
        return 1;
    }
    if (!outcome.matchesHeader) {
        std::printf("%s: %s, but the recording's header says %s\n", file.c_str(), played.c_str(),
                    zigzo::describeHeader(recording.header).c_str());
        return 1;
    }
    if (options.check) std::printf("%s: %s; the recording ran to its end\n", file.c_str(), played.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A file size limit then makes a save fail with a disk-full error instead of killing the game.
    std::signal(SIGXFSZ, SIG_IGN);
    const Options options = parse(argc, argv);
    return options.replay ? replay(options) : play(options);
}
