// The program entry: takes the terminal over, runs the program in it, and gives it back on every way
// out. The game takes no arguments and has no settings; it plays in the current directory, where its
// high-score file lives. Of the environment only the terminal backend reads anything: the terminal's
// type and colours (TERM, COLORTERM) and the locale's character set.

#include "console/console.h"
#include "main/program.h"
#include "platform/terminal/terminal_platform.h"

#include <csignal>
#include <cstdio>
#include <exception>

int main() {
    // A file size limit then makes a save fail with a disk-full error instead of killing the game.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        zigzo::TerminalPlatform platform;
        zigzo::Console console(platform);
        const zigzo::ProgramResult result = zigzo::runProgram(console);
        platform.giveBack();
        if (!result.finalLine.empty()) std::fprintf(stderr, "%s\n", result.finalLine.c_str());
        return result.exitStatus;
    } catch (const std::exception& e) {
        // The platform is gone by now, so the terminal is back as it was.
        std::fprintf(stderr, "zigzo: %s\n", e.what());
        return 1;
    }
}
