#pragma once
// The farewell screen after "Q" at the mode menu, and the error screen that reports every failure.

#include "console/console.h"
#include "console/failure.h"
#include "game/state.h"

namespace zigzo {

// Draws the farewell screen and returns after Enter; the caller ends the program.
void showClosingScreen(Console& console, GameState& g);

// Prints the report over whatever the screen shows and waits for SPACE (returns: the program starts
// over) or "Q" (ends the program). A MenuKey that already holds one of them acts at once.
void showErrorScreen(Console& console, GameState& g, const Failure& failure);

} // namespace zigzo
