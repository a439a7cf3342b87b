/*
 * Prints to the console, then waits on the keyboard. The farewell clears the screen and ends with
 * a line input whose text is dropped. The failure report goes on from the cursor instead, adds the
 * failure's note and the missing-file hint where they apply, then loops on g.MenuKey, which is
 * tested before the first poll and still holds the answer on return.
 */
#include "screens/closing.h"

#include "screens/title.h"

#include <algorithm>
#include <string_view>

namespace zigzo {

namespace {

constexpr const char* DownloadAddress = "http://pebblewick.example/games";
constexpr const char* FirstAdvert =
    "Tumblebeet - roll a runaway beetroot down a hill of forks, spoons and jam.";
constexpr const char* SecondAdvert = "Moonmarmot - guide a hungry marmot across the moon to its lost cheese.";

// A note under the codes, a word at a time in lines of at most 39 characters, each after a space as
// the report's own lines are.
void printNote(Console& console, std::string_view note) {
    Text line;
    while (!note.empty()) {
        const size_t end = std::min(note.find(' '), note.size());
        const std::string_view word = note.substr(0, end);
        // The 1 is the space put before the word. With the note in closing_test.cpp, "ran" takes
        // the first line from 35 to exactly 39 and stays; "slow;" would make 45, so the line is
        // printed first.
        if (!line.empty() && line.size() + 1 + word.size() > 39) {
            console.printText(line);
            console.newLine();
            line.clear();
        }
        line += ' ';
        // A longer word loses its tail: 38 characters and the leading space fill a line.
        line.append(word.substr(0, 38));
        // After the last word there is no space to drop, and remove_prefix must not be given more
        // than the size.
        note.remove_prefix(std::min(end + 1, note.size()));
    }
    if (!line.empty()) {
        console.printText(line);
        console.newLine();
    }
}

} // namespace

void showClosingScreen(Console& console, GameState& g) {
    console.clearScreen();
    console.setColour(15);
    console.printSpaces(12);
    console.printText(g.Title);
    console.printText(" v");
    console.printNumber(g.Version);
    console.newLine();
    console.setColour(7);
    console.newLine();
    printCreditLine(console, g);
    console.newLine();
    console.newLine();
    console.setColour(g.TitleColour);
    console.printText("Thanks for playing ");
    console.printText(g.Title);
    console.printText(".");
    console.newLine();
    console.printText("I hope you enjoyed it!");
    console.newLine();
    console.newLine();
    console.printText("Latest versions of this game, those below and others can be downloaded from");
    console.newLine();
    console.setColour(15);
    console.newLine();
    console.printText(DownloadAddress);
    console.newLine();
    console.newLine();
    console.setColour(g.TitleColour);
    console.printText(FirstAdvert);
    console.newLine();
    console.newLine();
    console.printText(SecondAdvert);
    console.newLine();
    console.printText("");
    console.newLine();
    console.setColour(7);
    console.inputLine("Press enter to finish");
}

void showErrorScreen(Console& console, GameState& g, const Failure& failure) {
    console.setColour(4);
    // Ends a row left half written, then leaves one blank: with the cursor on row 12 the heading
    // lands on row 14.
    console.newLine();
    console.newLine();
    console.printText(" *** ERROR ***");
    console.newLine();
    console.newLine();
    console.printText(" ERR ");
    console.printNumber(static_cast<float>(failure.failureCode()));
    console.printText(" --- ERL ");
    console.printNumber(static_cast<float>(failure.locationCode()));
    console.newLine();
    if (!failure.note().empty()) {
        console.newLine();
        printNote(console, failure.note());
    }
    if (failure.failureCode() == code::FileMissing) {
        console.newLine();
        console.printText(" Be sure to copy all files from the ZIP to the same folder before playing.");
        console.newLine();
    }
    console.newLine();
    console.setColour(15);
    console.printText("Press SPACE to play, Q to quit");
    console.newLine();

    // A lower-case q is stored, fails the test and is replaced by the next poll. Idling only on an
    // empty key lets waiting keys be used up first.
    while (g.MenuKey != " " && g.MenuKey != "Q") {
        g.MenuKey = console.pollKey();
        if (g.MenuKey.empty()) console.idleUntilKey();
    }
    if (g.MenuKey == "Q") console.endProgram();
}

} // namespace zigzo
