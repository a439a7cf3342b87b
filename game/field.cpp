/*
 * Draws the play field and records taken cells in a separate board. Text and position travel
 * through the shared PlotText, HeadX and HeadY, which plotAtHead prints from, so the drawing
 * functions overwrite them and callers must set them afresh. Plotting marks nothing: drawWalls and
 * placeBlobs write the board themselves. Colour stays as last set, and crashSequence sets none.
 */
#include "game/field.h"

#include "console/number.h"
#include "game/pacing.h"

#include <cmath>

namespace zigzo {

void plotAtHead(Console& console, GameState& g) {
    console.moveCursor(static_cast<int>(nearestWhole(g.HeadY)), static_cast<int>(nearestWhole(g.HeadX)));
    console.printText(g.PlotText);
}

void randomCell(Console& console, GameState& g) {
    // On a 40 by 23 board, a random unit from 0 up to but not including 1 gives columns 2 to 39
    // and rows 7 to 21.
    g.HeadX = 2 + std::floor(console.randomUnit() * (g.BoardW - 2));
    g.HeadY = 7 + std::floor(console.randomUnit() * (g.BoardH - 8));
}

void drawStatus(Console& console, GameState& g) {
    console.setColour(7);
    g.HeadX = (g.BoardW - 30) / 2 + 1;
    g.HeadY = 1;
    g.PlotText = "       THE ZIGZO GAME";
    plotAtHead(console, g);
    g.HeadX = 3;
    g.HeadY = 3;
    g.PlotText = "SCORE = ";
    plotAtHead(console, g);
    g.HeadX = g.BoardW - 11;
    g.PlotText = "LEVEL = " + numberText(g.Level);
    plotAtHead(console, g);
}

void clearBoard(GameState& g) {
    for (float column = 2; column <= g.BoardW - 1; ++column)
        for (float row = 7; row <= g.BoardH - 2; ++row)
            g.board(column, row) = 0;
}

void drawWalls(Console& console, GameState& g) {
    g.PlotText = g.WallCh;
    console.setColour(static_cast<int>(g.WallColour));
    for (g.HeadX = 1; g.HeadX <= g.BoardW; ++g.HeadX) {
        g.HeadY = 6;
        plotAtHead(console, g);
        g.board(g.HeadX, 6) = 1;
        g.HeadY = g.BoardH - 1;
        plotAtHead(console, g);
        g.board(g.HeadX, 22) = 1;
    }
    for (g.HeadY = 7; g.HeadY <= g.BoardH - 2; ++g.HeadY) {
        g.HeadX = 1;
        plotAtHead(console, g);
        g.board(1, g.HeadY) = 1;
        g.HeadX = g.BoardW;
        plotAtHead(console, g);
        g.board(40, g.HeadY) = 1;
    }
}

void placeBlobs(Console& console, GameState& g) {
    g.PlotText = g.BlobCh;
    console.setColour(static_cast<int>(g.BlobColour));
    for (int attempt = 1; attempt <= g.BlobCount; ++attempt) {
        randomCell(console, g);
        if (g.board(g.HeadX, g.HeadY) != 0) continue;
        plotAtHead(console, g);
        g.board(g.HeadX, g.HeadY) = 1;
    }
}

void crashSequence(Console& console, GameState& g) {
    g.HeadX = g.BoardW / 2 - 1;
    // With a height of 23 this is 12.5, which plotAtHead rounds to row 12.
    g.HeadY = g.BoardH / 2 + 1;
    // The key is tested only after both waits, so a space replaced by a later key within the same
    // pass does not end the loop.
    do {
        g.PlotText = "CRASH!";
        plotAtHead(console, g);
        waitTick(console, g);
        g.PlotText = "      ";
        plotAtHead(console, g);
        waitTick(console, g);
        console.moveCursor(5, 15);
        console.printText("PRESS SPACE");
        console.newLine();
    } while (g.Key != " ");
}

} // namespace zigzo
