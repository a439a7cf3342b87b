// The window's program entry: the same program as zigzo, shown in a window of its own with the PC
// font. It loads the font first, so a missing font is one line on the terminal and no window. Like
// zigzo it plays in the current directory, where its high-score file lives, and takes zigzo's options
// of recordings (SessionOptions in main/replays.h): --record FILE and --replays DIR record the session,
// --replay FILE [--speed N] plays one back in the window, --check checks one without opening any.
// ZIGZO_WINDOW_TRACE names a file for the benchmark's timestamps (see window_platform.h). The window's
// size, shape, cell width and full screen are kept in ${XDG_CONFIG_HOME:-~/.config}/zigzo/window.conf
// (platform/window/window_settings.h), read at the start and written when the program ends.

#include "console/console.h"
#include "main/program.h"
#include "main/replays.h"
#include "main/shared_scores.h"
#include "main/table_transfer.h"
#include "platform/idle_quit.h"
#include "platform/raster/font_file.h"
#include "platform/window/window_platform.h"
#include "platform/window/window_settings.h"
#include "scores/score_file.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#ifdef ZIGZO_WINDOW_ICON
namespace zigzo { // the icon the build drew (tools/snapshot --icon-source)
extern const int WindowIconSize;
extern const std::uint8_t WindowIconRgba[];
} // namespace zigzo
#endif

#ifdef ZIGZO_EMBEDDED_FONT
namespace zigzo { // the PC font the build carried in (main/embed_font.cmake), gzipped
std::span<const std::uint8_t> embeddedFont();
} // namespace zigzo
#endif

int main(int argc, char** argv) {
    std::string misuse;
    const std::optional<zigzo::SessionOptions> session =
        zigzo::parseSessionOptions(std::vector<std::string>(argv + (argc > 0), argv + argc), misuse);
    if (!session) {
        std::fprintf(stderr, "zigzo-window: %s\n", misuse.c_str());
        return 2;
    }
    if (session->watch) {
        std::fprintf(stderr, "zigzo-window: --watch is the terminal game's: zigzo --watch DIR\n");
        return 2;
    }
    // A file size limit then makes a save fail with a disk-full error instead of killing the game.
    std::signal(SIGXFSZ, SIG_IGN);
    // The tables out and in, as zigzo takes them: no window.
    if (session->exportTo)
        return zigzo::exportTables(*session->exportTo, "ZIGZO4.HST", session->replays, "zigzo-window");
    if (session->importFrom)
        return zigzo::importTables(*session->importFrom, "ZIGZO4.HST", session->replays, "zigzo-window");
    std::unique_ptr<zigzo::RecordingReader> recording;
    if (session->replay) {
        recording = zigzo::loadReplay(*session, "zigzo-window");
        if (!recording) return 1;
    }
    zigzo::ReplayOutcome outcome;
    if (session->check) {
        try {
            outcome = zigzo::replaySession(*recording, nullptr, 0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zigzo-window: %s\n", e.what());
            return 1;
        }
        return zigzo::reportReplay(*session, "zigzo-window", *recording, outcome);
    }
    zigzo::Font font;
    try {
#ifdef ZIGZO_EMBEDDED_FONT
        font = zigzo::parsePsf(zigzo::gunzipIfPacked(zigzo::embeddedFont()));
#else
        font = zigzo::loadFontFile();
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo-window: %s\n", e.what());
        return 1;
    }
    std::optional<zigzo::SessionRecorder> recorder;
    std::optional<zigzo::SharedScoreStore> shared;
    int status = 1;
    try {
        zigzo::WindowOptions options;
        options.cellWidth = std::nullopt; // the window chooses, unless the settings name one
        const std::optional<std::filesystem::path> settingsPath = zigzo::windowSettingsPath();
        std::optional<zigzo::CellWidth> keptCells; // the player's, when the file names one
        // Why the settings file was not read, if it was not: then it is not written either.
        std::optional<std::string> refusal;
        if (settingsPath) {
            std::vector<std::string> complaints;
            const zigzo::WindowSettings kept = zigzo::loadWindowSettings(*settingsPath, complaints, refusal);
            for (const std::string& complaint : complaints)
                std::fprintf(stderr, "zigzo-window: %s: %s (ignored)\n", settingsPath->c_str(),
                             complaint.c_str());
            if (refusal)
                std::fprintf(stderr, "zigzo-window: %s: %s\n", settingsPath->c_str(), refusal->c_str());
            options.aspect = kept.aspect;
            options.cellWidth = keptCells = kept.cellWidth;
            options.fullscreen = kept.fullscreen;
            if (kept.width && kept.height) options.size = zigzo::WindowSize{*kept.width, *kept.height};
        }
        if (const char* trace = std::getenv("ZIGZO_WINDOW_TRACE")) options.tracePath = trace;
#ifdef ZIGZO_WINDOW_ICON
        options.iconSize = zigzo::WindowIconSize;
        options.iconRgba = {zigzo::WindowIconRgba,
                            static_cast<size_t>(zigzo::WindowIconSize) * zigzo::WindowIconSize * 4};
#endif
        zigzo::WindowPlatform platform(std::move(font), options);
        const zigzo::CellWidth firstCells = platform.cellWidth();
        zigzo::ProgramResult result;
        if (recording) {
            platform.showingReplay();
            outcome = zigzo::replaySession(*recording, &platform, session->speed, session->idleLimit,
                                           session->showKeys);
        } else {
            zigzo::ScoreFileStore own("ZIGZO4.HST");
            std::optional<zigzo::IdleQuitPlatform> idle;
            if (session->idleQuit > 0)
                idle.emplace(platform, zigzo::IdleQuitPlatform::ticksOfMinutes(session->idleQuit));
            zigzo::Platform& played = idle ? static_cast<zigzo::Platform&>(*idle) : platform;
            if (session->shared) {
                // The shared table's helper takes the session's recording at every name prompt.
                shared.emplace(zigzo::sharedHelper(), own);
                recorder.emplace(played, shared->tablesAtStart());
                shared->begin([&] { return recorder->text(); });
            } else if (session->records()) {
                recorder.emplace(played, "ZIGZO4.HST");
            }
            if (session->records()) recorder->writeAsItGoes(*session);
            zigzo::ScoreStore& scores = shared ? static_cast<zigzo::ScoreStore&>(*shared) : own;
            result = zigzo::runSession(played, scores, recorder ? &*recorder : nullptr);
        }
        if (settingsPath && !refusal) {
            const zigzo::WindowSize size = platform.windowedSize();
            // The cell width the window chose for itself is left to it next time too, until F9.
            const bool cellsChosen = keptCells || platform.cellWidth() != firstCells;
            const zigzo::WindowSettings now{size.width, size.height, platform.aspect(),
                                            cellsChosen ? std::optional(platform.cellWidth()) : std::nullopt,
                                            platform.fullscreen()};
            if (const auto why = zigzo::saveWindowSettings(*settingsPath, now))
                std::fprintf(stderr, "zigzo-window: cannot keep the window's settings in %s: %s\n",
                             settingsPath->c_str(), why->c_str());
        }
        platform.giveBack();
        if (!result.finalLine.empty()) std::fprintf(stderr, "%s\n", result.finalLine.c_str());
        if (result.idleEnded)
            std::fprintf(stderr, "zigzo-window: %s\n", zigzo::idleQuitLine(session->idleQuit).c_str());
        status = recording ? zigzo::reportReplay(*session, "zigzo-window", *recording, outcome)
                           : result.exitStatus;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo-window: %s\n", e.what());
    }
    if (shared && !shared->shared()) std::fprintf(stderr, "zigzo-window: %s\n", shared->note().c_str());
    // After the game, and never in its way: a recording that cannot be written is a line, no more.
    if (recorder && session->records()) zigzo::keepRecording(*session, *recorder, "zigzo-window");
    return status;
}
