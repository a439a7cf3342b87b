#pragma once
// Level progression: what each level draws and how it is coloured, and the level-up screen.

#include "console/console.h"
#include "game/state.h"

namespace zigzo {

struct LevelColours {
    int blobColour;
    int wallColour;
    float blobCount;
};

// The colours and blob tries of a level (any whole level from 1 up).
LevelColours levelColours(float level);

// Draws the level's pieces, sets WallColour, BlobColour and BlobCount, and in Classic mode raises
// LevelTrail beyond anything the field can hold. Expects a cleared screen and a cleared board.
void setUpLevel(Console& console, GameState& g);

// The congratulation screen for the level about to be played; returns after a space.
void showLevelUp(Console& console, GameState& g);

} // namespace zigzo
