/*
 * Draws the title banner and the instructions, then turns a key press into a game mode or an exit.
 * The banner has to come before the menu: it sets TitleColour, which the menu prints in, and
 * leaves the cursor where the instructions start. The answer stays in MenuKey, which the error
 * screen also reads.
 */
#include "screens/title.h"

#include "screens/closing.h"

#include <cmath>

namespace zigzo {

void showTitleAndMenu(Console& console, GameState& g) {
    console.setTextMode40();
    showTitleBanner(console, g);
    chooseMode(console, g);
}

void showTitleBanner(Console& console, GameState& g) {
    console.clearScreen();
    g.TitleColour = 9;
    g.CreditColour = 4;
    drawShadeRow(console, g);
    // drawShadeRow leaves black in force, so the title needs its colour set again.
    console.setColour(g.TitleColour);
    // The 40 blocks fill row 1 and carry the cursor to row 2, so this line end puts the title on
    // row 3.
    console.newLine();
    console.printSpaces(12);
    console.printText(g.Title);
    console.printText("  v");
    console.printNumber(g.Version);
    console.newLine();
    console.newLine();
    console.setColour(g.CreditColour);
    printCreditLine(console, g);
    console.newLine();
    console.newLine();
    drawShadeRow(console, g);
    console.newLine();
}

void drawShadeRow(Console& console, GameState& g) {
    for (int block = 0; block < 40; ++block) {
        // Gives 1 or 2: a random 0.3 becomes 1 + floor(0.6) = 1, and 0.7 becomes 1 + floor(1.4) =
        // 2.
        const float r = 1 + std::floor(2 * console.randomUnit());
        console.setColour(r == 1 ? g.TitleColour : g.CreditColour);
        console.printText(g.ShadeCh);
    }
    console.setColour(0);
}

// Sets no colour and ends no line; both are left to the caller.
void printCreditLine(Console& console, const GameState& g) {
    console.printText("(C)");
    console.printNumber(g.CreditYear);
    console.printText(g.CreditText);
}

void chooseMode(Console& console, GameState& g) {
    console.setColour(g.TitleColour);
    console.printText("Move the zigzo around using Z X ' / and avoid crashing into objects or his");
    console.newLine();
    console.printText("own trail. Note CAPS LOCK must be on.");
    console.newLine();
    console.newLine();
    console.printText("You can play either:");
    console.newLine();
    console.printText("Classic (press C) - try to make the longest trail you can on one screen, or");
    console.newLine();
    console.newLine();
    console.printText("Levels (press L) - where you move through increasingly tricky levels - a trail of 60 "
                      "moves you on to the next level.");
    console.newLine();
    console.newLine();
    console.setColour(15);
    console.printText("Press either C or L to play, Q to quit");
    console.newLine();

    // An answer already in MenuKey is accepted without a key press.
    while (g.MenuKey != "C" && g.MenuKey != "L" && g.MenuKey != "Q") {
        g.MenuKey = console.pollKey();
        if (g.MenuKey.empty()) console.idleUntilKey();
    }
    // L leaves Mode at the value it had on entry.
    if (g.MenuKey == "C") g.Mode = 1;
    if (g.MenuKey == "Q") {
        // MenuKey is still Q here, so an error screen raised during the farewell ends the program
        // at once.
        showClosingScreen(console, g);
        console.endProgram();
    }
}

void waitForSpace(Console& console) {
    console.setColour(7);
    console.printText("Press SPACE");
    console.newLine();
    // The key is local, so this pause leaves MenuKey alone. Keys typed after the space stay
    // queued.
    for (Text key; key != " ";) {
        key = console.pollKey();
        if (key.empty()) console.idleUntilKey();
    }
}

} // namespace zigzo
