#pragma once
// The pieces that give each level its look: each draws its characters and marks the same cells taken
// in the board. Fixed pieces lie at set cells; scattered ones at random cells, untested, so a later
// piece may cover an earlier one (the cell stays taken).

#include "console/console.h"
#include "game/state.h"

namespace zigzo {

void scatterBlobs(Console& console, GameState& g);                                   // 10 light-blue blobs
void scatterClubs(Console& console, GameState& g);                                   // 12 green clubs
void drawBarPair(Console& console, GameState& g, const Text& character, int colour); // columns 13 and 27
void drawDottedLine(Console& console, GameState& g); // row 13, every second column
void drawStaircase(Console& console, GameState& g);  // five red steps of "#"
void drawSideLedges(Console& console, GameState& g); // rows 11 and 18, WallColour
void drawTwinWalls(Console& console, GameState& g);  // rows 11 and 16

} // namespace zigzo
