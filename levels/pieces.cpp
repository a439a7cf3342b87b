/*
 * Draws the obstacles of the levels and marks their cells as taken on the board, so that what is
 * seen and what is hit agree. Fixed shapes go through fixedCell at set coordinates; scattered ones
 * go through the game state's head position and PlotText. Pieces set their own console colour
 * first and leave it set.
 */
#include "levels/pieces.h"

#include "game/field.h"

namespace zigzo {

namespace {

// A fixed cell: printed with a line end, which only moves the cursor down (no piece reaches the
// bottom row, so nothing scrolls).
void fixedCell(Console& console, GameState& g, int row, int column, const Text& character) {
    console.moveCursor(row, column);
    console.printText(character);
    console.newLine();
    // The board takes the column first and then the row, the reverse of moveCursor.
    g.board(static_cast<float>(column), static_cast<float>(row)) = 1;
}

void fixedRun(Console& console, GameState& g, int row, int firstColumn, int lastColumn,
              const Text& character) {
    for (int column = firstColumn; column <= lastColumn; ++column)
        fixedCell(console, g, row, column, character);
}

void scatter(Console& console, GameState& g, int count, int character, int colour) {
    console.setColour(colour);
    g.PlotText = charText(character);
    for (int i = 0; i < count; ++i) {
        randomCell(console, g);
        plotAtHead(console, g);
        // Marks the cell that HeadX and HeadY hold now, so it has to come before the next
        // randomCell.
        g.board(g.HeadX, g.HeadY) = 1;
    }
}

} // namespace

void scatterBlobs(Console& console, GameState& g) {
    scatter(console, g, 10, BlobCode, 9);
}

void scatterClubs(Console& console, GameState& g) {
    scatter(console, g, 12, ClubCode, 2);
}

void drawBarPair(Console& console, GameState& g, const Text& character, int colour) {
    console.setColour(colour);
    for (int row = 7; row <= 13; ++row)
        fixedCell(console, g, row, 13, character);
    for (int row = 15; row <= 21; ++row)
        fixedCell(console, g, row, 27, character);
}

void drawDottedLine(Console& console, GameState& g) {
    console.setColour(15);
    for (int column = 10; column <= 30; column += 2)
        fixedCell(console, g, 13, column, g.WallCh);
}

// Each step is four cells wide and starts five columns right of the last and two rows lower, which
// leaves one column open between steps.
void drawStaircase(Console& console, GameState& g) {
    console.setColour(4);
    for (int k = 1; k <= 5; ++k)
        fixedRun(console, g, 2 * k + 8, 5 * k + 3, 5 * k + 6, "#");
}

void drawSideLedges(Console& console, GameState& g) {
    console.setColour(static_cast<int>(g.WallColour));
    fixedRun(console, g, 11, 35, 39, g.WallCh);
    fixedRun(console, g, 18, 2, 6, g.WallCh);
}

void drawTwinWalls(Console& console, GameState& g) {
    // Chosen by level, 8 on level 5 and 12 on level 9, because setUpLevel has not yet set
    // WallColour when these walls are drawn.
    console.setColour(g.Level > 8 ? 12 : 8);
    fixedRun(console, g, 11, 12, 28, g.WallCh);
    fixedRun(console, g, 16, 12, 28, g.WallCh);
}

} // namespace zigzo
