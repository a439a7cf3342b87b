#pragma once
// The loop of program starts and the one failure handler. Every start runs on a fresh game state;
// a failure anywhere unwinds to here and shows the error screen over whatever the screen shows.
// SPACE there starts over, "Q" ends. A failure while the error screen itself runs, or a code of 241
// and above, ends the program with one line for the player.

#include "console/console.h"

#include <filesystem>
#include <string>

namespace zigzo {

struct ProgramResult {
    int exitStatus = 0;
    // Printed on its own line after the display has been given back; empty for a normal end.
    std::string finalLine;
};

ProgramResult runProgram(Console& console, const std::filesystem::path& scoreFile = "ZIGZO4.HST");

} // namespace zigzo
