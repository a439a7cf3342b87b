// The program entry: takes the terminal over, runs the program in it, and gives it back on every way
// out. It plays in the current directory, where its high-score file lives, and has no settings. Of
// the environment only the terminal backend reads anything: the terminal's type and colours (TERM,
// COLORTERM) and the locale's character set.
//
// Its options record a session or play one back (SessionOptions in main/replays.h), or take the
// tables and the kept recordings out to an export file and in from one (main/table_transfer.h); the launcher
// (dist/launcher.sh.in) passes them on, and gives it --replays replays without --record or --replay.

#include "console/console.h"
#include "main/program.h"
#include "main/replays.h"
#include "main/shared_scores.h"
#include "main/table_transfer.h"
#include "main/watch.h"
#include "platform/idle_quit.h"
#include "platform/replay/replay_platform.h"
#include "platform/terminal/terminal_platform.h"
#include "scores/score_file.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

int play(const zigzo::SessionOptions& options) {
    std::optional<zigzo::SessionRecorder> recorder;
    std::optional<zigzo::SharedScoreStore> shared;
    int status = 1;
    try {
        zigzo::ScoreFileStore own("ZIGZO4.HST"); // in the working folder, which the launcher chose
        zigzo::TerminalPlatform terminal;
        // The idle limit lies under the recorder, so that the recording ends where the session did.
        std::optional<zigzo::IdleQuitPlatform> idle;
        if (options.idleQuit > 0)
            idle.emplace(terminal, zigzo::IdleQuitPlatform::ticksOfMinutes(options.idleQuit));
        zigzo::Platform& platform = idle ? static_cast<zigzo::Platform&>(*idle) : terminal;
        if (options.shared) {
            // The shared table's helper takes the session's recording at every name prompt.
            shared.emplace(zigzo::sharedHelper(), own);
            recorder.emplace(platform, shared->tablesAtStart());
            shared->begin([&] { return recorder->text(); });
        } else if (options.records()) {
            recorder.emplace(platform, "ZIGZO4.HST");
        }
        if (options.records()) recorder->writeAsItGoes(options);
        zigzo::ScoreStore& scores = shared ? static_cast<zigzo::ScoreStore&>(*shared) : own;
        const zigzo::ProgramResult result =
            zigzo::runSession(platform, scores, recorder ? &*recorder : nullptr);
        terminal.giveBack();
        if (!result.finalLine.empty()) std::fprintf(stderr, "%s\n", result.finalLine.c_str());
        if (result.idleEnded)
            std::fprintf(stderr, "zigzo: %s\n", zigzo::idleQuitLine(options.idleQuit).c_str());
        status = result.exitStatus;
    } catch (const std::exception& e) {
        // The platform is gone by now, so the terminal is back as it was.
        std::fprintf(stderr, "zigzo: %s\n", e.what());
    }
    if (shared && !shared->shared()) std::fprintf(stderr, "zigzo: %s\n", shared->note().c_str());
    // After the game, and never in its way: a recording that cannot be written is a line, no more.
    if (recorder && options.records()) zigzo::keepRecording(options, *recorder, "zigzo");
    return status;
}

int replay(const zigzo::SessionOptions& options) {
    const std::unique_ptr<zigzo::RecordingReader> recording = zigzo::loadReplay(options, "zigzo");
    if (!recording) return 1;
    zigzo::ReplayOutcome outcome;
    try {
        if (options.check) {
            outcome = zigzo::replaySession(*recording, nullptr, 0);
        } else {
            zigzo::TerminalPlatform platform;
            outcome = zigzo::replaySession(*recording, &platform, options.speed, options.idleLimit,
                                           options.showKeys);
            platform.giveBack();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo: %s\n", e.what());
        return 1;
    }
    return zigzo::reportReplay(options, "zigzo", *recording, outcome);
}

int watch(const zigzo::SessionOptions& options) {
    int status = 1;
    try {
        zigzo::TerminalPlatform platform;
        std::string finalLine;
        status = zigzo::watchGames(*options.watch, platform, options.idleQuit, finalLine);
        platform.giveBack();
        if (!finalLine.empty()) std::fprintf(stderr, "zigzo: %s\n", finalLine.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo: %s\n", e.what());
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // A file size limit then makes a save fail with a disk-full error instead of killing the game.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string misuse;
    const std::optional<zigzo::SessionOptions> options =
        zigzo::parseSessionOptions(std::vector<std::string>(argv + (argc > 0), argv + argc), misuse);
    if (!options) {
        std::fprintf(stderr, "zigzo: %s\n", misuse.c_str());
        return 2;
    }
    if (options->watch) return watch(*options);
    if (options->exportTo)
        return zigzo::exportTables(*options->exportTo, "ZIGZO4.HST", options->replays, "zigzo");
    if (options->importFrom)
        return zigzo::importTables(*options->importFrom, "ZIGZO4.HST", options->replays, "zigzo");
    return options->replay ? replay(*options) : play(*options);
}
