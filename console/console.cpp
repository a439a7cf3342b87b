#include "console/console.h"

#include "console/failure.h"

namespace zigzo {

// Every change to the grid marks it dirty; present() sends it to the display in one burst, before
// the program reads a key or waits, so a tick's drawing reaches the player as one update. A print
// that only writes what already stands in its cells (the game redraws its score and the head each
// tick) marks nothing, unless the cursor is shown: then the print moved it.

void Console::notePrint() {
    if (screen_.takeCellChanges() || screen_.cursor().visible) dirty_ = true;
}

void Console::setTextMode40() {
    screen_.setTextMode40();
    dirty_ = true;
}

void Console::clearScreen() {
    screen_.clearScreen();
    dirty_ = true;
}

void Console::setColour(int foreground) {
    screen_.setColour(foreground);
}

void Console::moveCursor(int row, int column) {
    screen_.moveCursor(row, column);
    if (screen_.cursor().visible) dirty_ = true;
}

void Console::printText(const Text& text) {
    actOnBreak();
    screen_.printText(text);
    notePrint();
}

void Console::printNumber(float value) {
    actOnBreak();
    screen_.printNumber(value);
    notePrint();
}

void Console::printSpaces(int count) {
    screen_.printSpaces(count);
    notePrint();
}

void Console::newLine() {
    screen_.newLine();
    notePrint();
}

void Console::endProgram() {
    present();
    throw ProgramEnd{};
}

void Console::actOnBreak() {
    if (!platform_.breakPressed()) return;
    while (platform_.readKey()) {
    }
    endProgram();
}

void Console::present() {
    if (!dirty_) return;
    platform_.present(screen_.cells(), screen_.cursor());
    dirty_ = false;
}

} // namespace zigzo
