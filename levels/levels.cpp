/*
 * Prepares the field for a level and shows the screen between levels. setUpLevel reads Level and
 * Mode from the game state, has the pieces drawn and marked on the board, and leaves the colours
 * and the blob count in the state for play. Levels 1 to 12 come from a table and a switch; from 13
 * on, a formula and the default case take over.
 */
#include "levels/levels.h"

#include "console/failure.h"
#include "levels/pieces.h"
#include "screens/title.h"

#include <cstddef>

namespace zigzo {

namespace {

constexpr float ClassicTrail = 10000; // more than the 570 interior cells: a Classic level never ends

constexpr LevelColours Table[] = {
    {4, 1, 35},  // 1
    {3, 1, 30},  // 2
    {2, 2, 33},  // 3
    {14, 6, 36}, // 4
    {8, 7, 31},  // 5
    {3, 9, 31},  // 6
    {7, 8, 49},  // 7
    {4, 12, 50}, // 8
    {4, 12, 36}, // 9
    {5, 13, 54}, // 10
    {4, 12, 55}, // 11
    {4, 1, 65},  // 12
};

void drawFirstPieces(Console& console, GameState& g) {
    switch (static_cast<int>(g.Level)) {
    case 1:
        break;
    case 2:
        scatterBlobs(console, g);
        break;
    case 3:
        scatterClubs(console, g);
        break;
    case 4:
        drawBarPair(console, g, g.WallCh, 14);
        break;
    case 5:
        drawTwinWalls(console, g);
        break;
    case 6:
        drawBarPair(console, g, "%", 9);
        break;
    case 7:
        drawDottedLine(console, g);
        break;
    case 8:
        drawStaircase(console, g);
        break;
    case 9:
        drawTwinWalls(console, g);
        break;
    case 10:
        drawDottedLine(console, g);
        break;
    case 11:
        drawStaircase(console, g);
        break;
    case 12:
        // The line goes over the clubs, so its dots stay unbroken.
        scatterClubs(console, g);
        drawDottedLine(console, g);
        break;
    default:
        scatterClubs(console, g);
        scatterBlobs(console, g);
        drawDottedLine(console, g);
        break;
    }
}

bool hasSideLedges(float level) {
    return level == 6 || level == 9 || level == 10 || level == 11;
}

} // namespace

LevelColours levelColours(float level) {
    // Written as a negation so that a NaN is refused too, and nothing below 1 reaches the
    // subtraction that makes the table index.
    if (!(level >= 1)) throw Failure(code::BadIndex);
    // The blob tries grow by 5 a level without a limit: 13 gives 57 + 5 = 62, and 20 gives 57 + 40
    // = 97.
    if (level >= 13) return {4, 1, 57 + 5 * (level - 12)};
    return Table[static_cast<std::size_t>(level) - 1];
}

void setUpLevel(Console& console, GameState& g) {
    if (g.Mode == 1) g.LevelTrail = ClassicTrail;
    drawFirstPieces(console, g);
    const LevelColours colours = levelColours(g.Level);
    g.BlobColour = static_cast<float>(colours.blobColour);
    g.WallColour = static_cast<float>(colours.wallColour);
    g.BlobCount = colours.blobCount;
    // After WallColour is set, since drawSideLedges paints in it.
    if (hasSideLedges(g.Level)) drawSideLedges(console, g);
}

// Names g.Level as it stands, so the level has to be raised before the call.
void showLevelUp(Console& console, GameState& g) {
    showTitleBanner(console, g);
    console.setColour(15);
    console.newLine();
    console.printText("CONGRATULATIONS!");
    console.newLine();
    console.newLine();
    console.setColour(14);
    console.printText("YOU ARE NOW ON LEVEL ");
    console.printNumber(g.Level);
    console.newLine();
    console.newLine();
    console.newLine();
    waitForSpace(console);
}

} // namespace zigzo
