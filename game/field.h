#pragma once
// The play field: the heading and status lines, the wall frame, the blobs, the start cell, the two
// drawing operations the level pieces use too, and the crash sequence.
//
// Screen rows: 1 heading, 2 timing message, 3 score and level, 5 "PRESS SPACE" after a crash,
// 6 and 22 the walls, 7-21 the interior (columns 2-39, 570 cells) between the side walls.

#include "console/console.h"
#include "game/state.h"

namespace zigzo {

// Screen characters.
inline constexpr int BlobCode = 1;
inline constexpr int ClubCode = 5;
inline constexpr int TrailCode = 8;
inline constexpr int ShadeCode = 176;
inline constexpr int WallCode = 219;

// Prints PlotText at row HeadY, column HeadX (rounded half to even: 12.5 is row 12), no line end.
void plotAtHead(Console& console, GameState& g);
// HeadX, HeadY := a random interior cell, column first; its content is not looked at.
void randomCell(Console& console, GameState& g);
void drawStatus(Console& console, GameState& g);
// Frees every interior cell of the board; walls and screen untouched.
void clearBoard(GameState& g);
// The frame of WallCh in WallColour, marked in the board.
void drawWalls(Console& console, GameState& g);
// BlobCount tries at random cells; a try on a taken cell is dropped, not repeated.
void placeBlobs(Console& console, GameState& g);
// Flashes "CRASH!" until the last key read is a space.
void crashSequence(Console& console, GameState& g);

} // namespace zigzo
