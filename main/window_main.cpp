// The window's program entry: the same program as zigzo, shown in a window of its own with the PC
// font. It loads the font first, so a missing font is one line on the terminal and no window. Like
// zigzo it takes no arguments and plays in the current directory, where its high-score file lives.
// ZIGZO_WINDOW_TRACE names a file for the benchmark's timestamps (see window_platform.h).

#include "console/console.h"
#include "main/program.h"
#include "platform/raster/font_file.h"
#include "platform/window/window_platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

int main(int argc, char** argv) {
    // The window neither records nor replays yet: an option the launcher passes on is refused, not
    // silently dropped.
    if (argc > 1) {
        std::fprintf(stderr,
                     "zigzo-window: unexpected argument '%s' (the window does not record or replay yet)\n",
                     argv[1]);
        return 2;
    }
    // A file size limit then makes a save fail with a disk-full error instead of killing the game.
    std::signal(SIGXFSZ, SIG_IGN);
    zigzo::Font font;
    try {
        font = zigzo::loadFontFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo-window: %s\n", e.what());
        return 1;
    }
    try {
        zigzo::WindowOptions options;
        if (const char* trace = std::getenv("ZIGZO_WINDOW_TRACE")) options.tracePath = trace;
        zigzo::WindowPlatform platform(std::move(font), options);
        zigzo::Console console(platform);
        const zigzo::ProgramResult result = zigzo::runProgram(console);
        platform.giveBack();
        if (!result.finalLine.empty()) std::fprintf(stderr, "%s\n", result.finalLine.c_str());
        return result.exitStatus;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo-window: %s\n", e.what());
        return 1;
    }
}
