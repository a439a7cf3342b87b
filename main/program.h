#pragma once
// The loop of program starts and the one failure handler. Every start runs on a fresh game state;
// a failure anywhere unwinds to here and shows the error screen over whatever the screen shows.
// SPACE there starts over, "Q" ends. A failure while the error screen itself runs, or a code of 241
// and above, ends the program with one line for the player.

#include "console/console.h"

#include <functional>
#include <string>

namespace zigzo {

class ScoreStore;

struct ProgramResult {
    int exitStatus = 0;
    // Printed on its own line after the display has been given back; empty for a normal end.
    std::string finalLine;
    // Ended by the idle limit (platform/idle_quit.h) after the farewell screen: the entry says why.
    bool idleEnded = false;
};

// A game that ended (with its crash): its mode and the result its table takes.
struct GameResult {
    bool classic = false;
    long score = 0;
    friend bool operator==(const GameResult&, const GameResult&) = default;
};

// `gameEnded` hears of every game that ended, once it has ended, whatever follows (the tables, an
// error screen, the break); a recording's header is made from it. `gameOver` hears of it sooner: as
// soon as its crash sequence has ended, before the high-score entry and the tables (the page's Share
// link is there from then on).
// `scores`: where the high-score file is kept (scores/score_store.h), the program entry's choice.
ProgramResult runProgram(Console& console, ScoreStore& scores,
                         const std::function<void(const GameResult&)>& gameEnded = {},
                         const std::function<void(const GameResult&)>& gameOver = {});

} // namespace zigzo
