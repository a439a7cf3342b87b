#pragma once
// The spine of the program: the start-up sequence, the loop of levels of one game and the loop of
// ticks of one level.

#include "console/console.h"
#include "game/state.h"

#include <functional>

namespace zigzo {

// Where the high-score file is kept (scores/score_store.h).
class ScoreStore;

// One start of the program on a fresh state: the constants, a fresh random seed, the title and
// mode menu, then one whole game up to its tables and "Press SPACE". Returns when the program is to
// start over; ends the program (ProgramEnd) after "Q". `over` hears of the game as runGame tells.
void startUp(Console& console, GameState& g, ScoreStore& scores, const std::function<void()>& over = {});

// Levels until the first crash, then the high-score entry and the tables. `over` is called once the
// game is over (its crash sequence ended), before the high-score entry.
void runGame(Console& console, GameState& g, ScoreStore& scores, const std::function<void()>& over = {});

// Ticks until the level is complete or the creature has crashed.
void playLevel(Console& console, GameState& g);

} // namespace zigzo
