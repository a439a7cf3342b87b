#pragma once
// The title banner, the instructions with the mode menu, and the "Press SPACE" pause.

#include "console/console.h"
#include "game/state.h"

namespace zigzo {

// setTextMode40, the banner, then the mode menu. Returns with Mode set after "C" or "L"; after "Q"
// shows the closing screen and ends the program.
void showTitleAndMenu(Console& console, GameState& g);
// Clears the screen and draws rows 1-8; leaves the cursor at row 9, column 1 and the colour black.
void showTitleBanner(Console& console, GameState& g);
// 40 shade blocks from the cursor, each light blue or red at random; leaves the colour black.
void drawShadeRow(Console& console, GameState& g);
// The instructions from the cursor, then keys until "C", "L" or "Q" (upper case only).
void chooseMode(Console& console, GameState& g);
// "Press SPACE" at the cursor, then drops keys until a space.
void waitForSpace(Console& console);

// The makers' credit notice: the mark, the year as a number and CreditText, as three items.
void printCreditLine(Console& console, const GameState& g);

} // namespace zigzo
