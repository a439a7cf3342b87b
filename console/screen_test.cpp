/*
 * Checks the print, scroll, colour, cursor and erase rules of Screen by driving it directly and
 * reading back its grid, cursor and pending scroll. Tests about scrolling first put a different
 * letter on each row, then compare the screen with the rows expected after a given number of
 * scrolls. Other tests run tables of cases, with a fresh Screen for each case so that no state
 * carries over. The last test compares two screens treated alike, one printing a number and the
 * other its text.
 */
#include "console/screen.h"

#include "console/number.h"
#include "testing/failure_testing.h"
#include "testing/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zigzo::testing {
namespace {

// "abc...zab..." of the given length: every cell of an item tells which character it got.
Text item(int length) {
    Text text;
    // The letters repeat after 26, so the character at index 40 is 'o' (40 mod 26 is 14). Tests
    // that split an item over rows rely on this.
    for (int i = 0; i < length; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

// Rows 1-25 marked "A" to "Y" at column 1, so that every scroll shows.
void markRows(Screen& screen) {
    // One character at column 1 never reaches column 40, so marking causes no scroll and leaves
    // none pending, even on rows 24 and 25. The cursor ends at 25,2, so tests move it before they
    // print.
    for (int row = 1; row <= ScreenRows; ++row) {
        screen.moveCursor(row, 1);
        screen.printText(Text(1, static_cast<char>('A' + row - 1)));
    }
}

// The rows of markRows after `scrolls` scrolls of the print area: row 24 blank, row 25 untouched.
std::vector<std::string> markedRows(int scrolls = 0) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 24; ++row) {
        // After one scroll row 1 shows "B" and row 23 shows "X"; row 24 would come from row 25,
        // which does not take part, so it is blank.
        const int from = row + scrolls;
        rows.push_back(from <= 24 ? std::string(1, static_cast<char>('A' + from - 1)) : "");
    }
    rows.push_back("Y");
    return rows;
}

// A row of text with `c` at the given column after `prefix`.
std::string withAt(std::string prefix, int column, char c) {
    // Pads with spaces up to the cell before the column: "X" with column 40 becomes 39 characters,
    // then `c`. A prefix of `column` characters or more would be cut.
    prefix.resize(static_cast<size_t>(column - 1), ' ');
    return prefix + c;
}

// Compares the position only; whether the cursor is visible is left out.
void expectCursor(const Screen& screen, int row, int column) {
    EXPECT_EQ(screen.cursor().row, row);
    EXPECT_EQ(screen.cursor().column, column);
}

TEST(ScreenPrint, FitRuleMovesAnItemThatDoesNotFitToTheNextRowUnlessItIsLongerThanARow) {
    struct Case {
        int column;
        int length;
        int startRow, startColumn;   // where the first character lands
        int cursorRow, cursorColumn; // the cursor after the item
    };
    // Row 10 is far enough from row 24 that no case scrolls. The 74 characters from column 30
    // split into 11, 40 and 23, which leaves the cursor at 12,24; the 41 from column 1 leave one
    // character on row 11.
    const Case cases[] = {
        {37, 6, 11, 1, 11, 7},   // 37 + 6 - 1 > 40: starts on the next row
        {37, 4, 10, 37, 11, 1},  // ends exactly at 40
        {37, 45, 10, 37, 12, 2}, // longer than a row: starts here, 4 on this row, 40 + 1 below
        {1, 40, 10, 1, 11, 1},   {2, 40, 11, 1, 12, 1}, // a full row at column 2 does not fit
        {40, 1, 10, 40, 11, 1},  {40, 2, 11, 1, 11, 3}, {1, 41, 10, 1, 11, 2}, {30, 74, 10, 30, 12, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + ", length " + std::to_string(c.length));
        Screen screen;
        screen.moveCursor(10, c.column);
        screen.printText(item(c.length));
        EXPECT_EQ(screen.at(c.startRow, c.startColumn).code, 'a');
        // Only an item that jumped leaves its starting cell alone; otherwise that cell holds its
        // 'a'.
        if (c.startRow != 10) {
            EXPECT_EQ(screen.at(10, c.column).code, ' ') << "nothing is written before the jump";
        }
        expectCursor(screen, c.cursorRow, c.cursorColumn);
        EXPECT_FALSE(screen.wrapPending());
    }
}

TEST(ScreenPrint, TheEmptyTextDoesNothingEvenAtColumn40) {
    Screen screen;
    screen.moveCursor(10, 40);
    const Grid before = screen.cells();
    screen.printText("");
    EXPECT_EQ(screen.cells(), before);
    expectCursor(screen, 10, 40);

    // Now with a scroll pending: printing "x" at 24,40 sets it, and only a character or newLine
    // may carry it out. An empty text has no character, so 'x' must stay on row 24.
    screen.moveCursor(24, 40);
    screen.printText("x");
    ASSERT_TRUE(screen.wrapPending());
    screen.printText("");
    EXPECT_TRUE(screen.wrapPending()) << "the empty text does not do the pending scroll";
    EXPECT_EQ(screen.at(24, 40).code, 'x');
}

TEST(ScreenPrint, LongTextWrapsInTheMiddleOfWords) {
    Screen screen;
    const Text text = "The quick brown fox jumps over the lazy dog and keeps running far away now";
    // The split depends on this length: 40 characters fill row 1, the last being the space after
    // "lazy", and the other 34 leave the cursor at 2,35.
    ASSERT_EQ(text.size(), 74u);
    screen.printText(text);
    EXPECT_TRUE(matchesScreen(screen.cells(), lines({
                                                  "The quick brown fox jumps over the lazy",
                                                  "dog and keeps running far away now",
                                              })));
    expectCursor(screen, 2, 35);
}

TEST(ScreenPrint, AFullRowMovesTheCursorDownAndNewLineThenSkipsARow) {
    Screen screen;
    markRows(screen);
    // The 40 characters end exactly at column 40 of row 10, which already takes the cursor to
    // 11,1. newLine then steps down once more, so row 11 is passed over and keeps its "K".
    screen.moveCursor(10, 1);
    screen.printText(item(40));
    expectCursor(screen, 11, 1);
    screen.newLine();
    expectCursor(screen, 12, 1);
    EXPECT_EQ(screen.at(11, 1).code, 'K') << "newLine never clears";
    EXPECT_EQ(rowText(screen.cells(), 11), "K");
}

TEST(ScreenPrint, LastCellOfRow24HoldsTheScrollUntilTheNextCharacter) {
    Screen screen;
    markRows(screen);
    screen.moveCursor(24, 40);
    screen.printText("x");
    auto rows = markedRows();
    // rows counts from 0, so index 23 is row 24, which has its mark "X" at column 1 and the new
    // 'x' at column 40.
    rows[23] = withAt("X", 40, 'x');
    EXPECT_TRUE(matchesScreen(screen.cells(), lines(rows))) << "no scroll yet";
    EXPECT_TRUE(screen.wrapPending());

    // The held scroll runs before 'z' is written: the old row 24 moves to row 23, and 'z' takes
    // 24,1.
    screen.printText("z");
    rows = markedRows(1);
    rows[22] = withAt("X", 40, 'x');
    rows[23] = "z";
    EXPECT_TRUE(matchesScreen(screen.cells(), lines(rows)));
    expectCursor(screen, 24, 2);
    EXPECT_FALSE(screen.wrapPending());
}

TEST(ScreenPrint, MoveCursorCancelsThePendingScroll) {
    Screen screen;
    markRows(screen);
    screen.moveCursor(24, 40);
    screen.printText("x");
    const Grid before = screen.cells();
    screen.moveCursor(5, 5);
    EXPECT_FALSE(screen.wrapPending());
    EXPECT_EQ(screen.cells(), before) << "nothing moves";
    // Were the scroll still pending, 'x' would move up to row 23 and 'y' would land on row 24
    // instead of at 5,5.
    screen.printText("y");
    EXPECT_EQ(screen.at(5, 5).code, 'y');
    EXPECT_EQ(screen.at(24, 40).code, 'x');
}

// A pending scroll has already put the cursor at column 1, where 40 characters end exactly at 40.
// A second scroll would show as 'x' on row 22. The full row then leaves a new scroll pending.
TEST(ScreenPrint, WhileAScrollIsPendingTheFitRuleNeverFires) {
    Screen screen;
    screen.moveCursor(24, 40);
    screen.printText("x");
    screen.printText(item(40)); // one scroll, then the whole row 24: no extra line for the fit rule
    EXPECT_EQ(screen.at(23, 40).code, 'x');
    EXPECT_EQ(rowText(screen.cells(), 24), item(40));
    EXPECT_TRUE(screen.wrapPending());
}

TEST(ScreenPrint, NewLineAfterAnItemEndingAtRow24Column40ScrollsTwice) {
    Screen screen;
    markRows(screen);
    screen.moveCursor(24, 40);
    screen.printText("x");
    // The pending scroll takes 'x' from row 24 to 23, and the line's own step takes it on to 22.
    // Rows 23 and 24 are then blank, while row 25 keeps its mark.
    screen.newLine();
    expectCursor(screen, 24, 1);
    EXPECT_FALSE(screen.wrapPending());
    EXPECT_EQ(screen.at(22, 40).code, 'x') << "the next output starts two rows below the item";
    EXPECT_EQ(rowText(screen.cells(), 23), "");
    EXPECT_EQ(rowText(screen.cells(), 25), "Y");
}

TEST(ScreenPrint, ItemsLongerThanTheRestOfRow24ScrollAsTheyGo) {
    Screen screen;
    markRows(screen);
    screen.moveCursor(24, 1);
    // Here the scroll does not wait, because five characters still follow the one at column 40
    // within the same call.
    screen.printText(item(45)); // 40 on row 24, which then scrolls up, and 5 on the fresh row 24
    auto rows = markedRows(1);
    rows[22] = item(40);
    rows[23] = "opqrs";
    EXPECT_TRUE(matchesScreen(screen.cells(), lines(rows)));
    expectCursor(screen, 24, 6);
}

TEST(ScreenPrint, Row25IsNeverScrolledAndOnlyReachedByMoveCursor) {
    Screen screen;
    markRows(screen);
    screen.moveCursor(25, 1);
    screen.printText("bottom");
    // The step down from row 25 goes past the print area just as one from row 24 does, so the
    // cursor is held at row 24 and the area scrolls once. The text on row 25 stays.
    screen.newLine(); // from row 25: the print area scrolls, the cursor goes to row 24
    expectCursor(screen, 24, 1);
    auto rows = markedRows(1);
    rows[24] = "bottom";
    EXPECT_TRUE(matchesScreen(screen.cells(), lines(rows)));

    screen.moveCursor(25, 40);
    // Only the scroll from newLine has happened by now, so "X" is on row 23 and row 24 is blank.
    // 'Z' is on row 25, but the scroll it leaves pending is that of rows 1 to 24.
    screen.printText("Z"); // the last cell of the screen: the scroll waits
    EXPECT_TRUE(screen.wrapPending());
    EXPECT_EQ(rowText(screen.cells(), 24), "");
    EXPECT_EQ(rowText(screen.cells(), 23), "X");
    // Brings the second scroll, which moves "X" on to row 22, and 'Q' goes to 24,1 rather than
    // after 'Z'.
    screen.printText("Q");
    rows = markedRows(2);
    rows[23] = "Q";
    rows[24] = withAt("bottom", 40, 'Z');
    EXPECT_TRUE(matchesScreen(screen.cells(), lines(rows)));
}

TEST(ScreenPrint, AnItemThatDoesNotFitOnRow25GoesToRow24) {
    Screen screen;
    markRows(screen);
    screen.moveCursor(25, 37);
    // 37 + 6 - 1 is 42, past column 40, so the fit rule calls newLine from row 25. That scrolls
    // once and starts the item at 24,1.
    screen.printText("abcdef");
    auto rows = markedRows(1);
    rows[23] = "abcdef";
    EXPECT_TRUE(matchesScreen(screen.cells(), lines(rows)));
}

TEST(ScreenClear, BlanksAll25RowsInTheCurrentColourAndCancelsThePendingScroll) {
    Screen screen;
    markRows(screen);
    // 18 is colour 2 blinking, so a clear that used the default grey would fail the check of each
    // cell below.
    screen.setColour(18);
    screen.moveCursor(24, 40);
    screen.printText("x");
    screen.clearScreen();
    for (const Cell& cell : screen.cells())
        ASSERT_EQ(cell, (Cell{' ', {2, 0, true}}));
    expectCursor(screen, 1, 1);
    EXPECT_FALSE(screen.wrapPending());
    // If the clear had left the scroll pending, this 'a' would land on row 24 instead of at 1,1.
    screen.printText("a");
    EXPECT_EQ(screen.at(1, 1).code, 'a');
    EXPECT_EQ(rowText(screen.cells(), 24), "");
}

TEST(ScreenSpaces, WriteCountMod40SpacesWithoutTheFitRule) {
    struct Case {
        int column;
        int count;
        int spaces; // cells overwritten from the cursor on
    };
    // Counts of 40 and 45 write 0 and 5 spaces. In the last case 6 spaces from column 37 blank
    // columns 37 to 40 and go on to row 11; with the fit rule, row 10 would stay untouched.
    const Case cases[] = {{1, 0, 0}, {1, 5, 5}, {1, 40, 0}, {1, 45, 5}, {1, 39, 39}, {37, 3, 3}, {37, 6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + ", count " + std::to_string(c.count));
        Screen screen;
        screen.moveCursor(10, 1);
        screen.printText(Text(40, 'X'));
        screen.moveCursor(10, c.column);
        // The second colour tells a written space from an untouched cell by attribute as well as
        // by glyph.
        screen.setColour(3);
        screen.printSpaces(c.count);
        for (int column = 1; column <= ScreenColumns; ++column) {
            const bool blanked = column >= c.column && column < c.column + c.spaces;
            const Cell expected = blanked ? Cell{' ', {3, 0, false}} : Cell{'X', {7, 0, false}};
            EXPECT_EQ(screen.at(10, column), expected) << "column " << column;
        }
        // A run that passes column 40 leaves the row, so its cursor is not compared here.
        if (c.column + c.spaces <= ScreenColumns) expectCursor(screen, 10, c.column + c.spaces);
    }
}

TEST(ScreenColour, ZeroTo15AreColoursAnd16To31BlinkAndAbove31Fails) {
    for (int value = 0; value <= 31; ++value) {
        Screen screen;
        screen.setColour(value);
        EXPECT_EQ(screen.attribute(), (Attribute{static_cast<std::uint8_t>(value % 16), 0, value >= 16}))
            << "colour " << value;
    }
    Screen screen;
    // A colour other than the default shows that the failing call leaves the attribute as it was.
    screen.setColour(9);
    EXPECT_EQ(failureCodeOf([&] { screen.setColour(32); }), code::BadArgument);
    EXPECT_EQ(screen.attribute(), (Attribute{9, 0, false}));
}

TEST(ScreenColour, LaterTextTakesTheColourAndCellsOnScreenKeepTheirs) {
    Screen screen;
    screen.printText("grey ");
    screen.setColour(20);
    screen.printText("red ");
    screen.setColour(14);
    screen.printText("yellow");
    // The second list gives the colours: 7 is grey, k is 20 (red blinking) and e is 14, with a dot
    // at each space between words. "grey " takes five cells, so the red word starts at column 6.
    EXPECT_TRUE(matchesScreen(screen.cells(), lines({"grey red yellow"}), lines({"7777.kkk.eeeeee"})));
    EXPECT_TRUE(screen.at(1, 6).attribute.blink);
    EXPECT_EQ(screen.at(1, 6).attribute.foreground, 4);
}

TEST(ScreenCursor, MoveCursorAcceptsTheScreenAndFailsOutsideIt) {
    struct Case {
        int row, column;
        bool allowed;
    };
    const Case cases[] = {{1, 1, true},   {25, 40, true}, {25, 1, true}, {1, 40, true},  {26, 1, false},
                          {1, 41, false}, {0, 1, false},  {1, 0, false}, {26, 41, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", column " + std::to_string(c.column));
        Screen screen;
        // A starting place that no case uses, so a failed move can be seen to leave the cursor
        // where it was.
        screen.moveCursor(3, 4);
        const int raised = failureCodeOf([&] { screen.moveCursor(c.row, c.column); });
        if (c.allowed) {
            EXPECT_EQ(raised, NoFailure);
            expectCursor(screen, c.row, c.column);
        } else {
            EXPECT_EQ(raised, code::BadArgument);
            expectCursor(screen, 3, 4);
        }
    }
}

TEST(ScreenMode, SetTextMode40StartsAFreshScreenWhateverCameBefore) {
    Screen screen;
    markRows(screen);
    // Colour, blink, pending scroll and visible cursor are all moved off their defaults first, so
    // that each reset shows.
    screen.setColour(29);
    screen.moveCursor(24, 40);
    screen.printText("x");
    screen.setCursorVisible(true);
    screen.setTextMode40();
    for (const Cell& cell : screen.cells())
        ASSERT_EQ(cell, Cell{});
    // Spells out the default cell, since the loop above only compares the cells with Cell{}
    // itself.
    EXPECT_EQ(screen.cells()[0], (Cell{' ', {7, 0, false}}));
    EXPECT_EQ(screen.attribute(), Attribute{});
    EXPECT_EQ(screen.cursor(), (Cursor{1, 1, false}));
    EXPECT_FALSE(screen.wrapPending());
    screen.printText("a");
    EXPECT_EQ(screen.at(1, 1), (Cell{'a', {7, 0, false}}));
}

TEST(ScreenErase, StepsBackOverRowsAndOverThePendingScroll) {
    Screen screen;
    screen.moveCursor(10, 40);
    screen.printText("ab"); // fit rule: starts at 11,1
    screen.moveCursor(11, 1);
    // From column 1 the step goes to the end of the row above, and the text on row 11 is not
    // touched.
    screen.eraseBack();
    expectCursor(screen, 10, 40);
    EXPECT_EQ(screen.at(10, 40).code, ' ');

    // In both cases the waiting cursor stands at 24,1, so only the remembered row tells whether to
    // go back to 24,40 or 25,40.
    for (int row : {24, 25}) {
        SCOPED_TRACE("row " + std::to_string(row));
        Screen bottom;
        markRows(bottom);
        bottom.moveCursor(row, 40);
        bottom.writeWithoutFit("x");
        ASSERT_TRUE(bottom.wrapPending());
        const Grid before = bottom.cells();
        bottom.eraseBack();
        EXPECT_FALSE(bottom.wrapPending());
        expectCursor(bottom, row, 40);
        EXPECT_EQ(bottom.at(row, 40).code, ' ');
        Grid expected = before;
        // The attribute needs no change, because 'x' and the erasing space are both written in the
        // default grey.
        expected[cellIndex(row, 40)].code = ' ';
        EXPECT_EQ(bottom.cells(), expected) << "only the erased cell changes; nothing scrolls";
    }
}

// printNumber is its text and a space printed as one item, however often the same number comes at
// the same place: whatever was done to the screen between two prints, the second leaves the cells,
// the cursor, the pending scroll and the change mark as printing the text would.
TEST(ScreenNumber, ReprintingANumberInPlaceIsPrintingItsText) {
    struct Case {
        const char* name;
        int row;
        int column;
        void (*between)(Screen&);
    };
    // The text " 12 " takes four cells, columns 11 to 14 in the first cases. From column 36 it
    // ends at 39 and may be kept; from 37 it ends at 40 and moves the cursor to another row, so it
    // is not kept. From 38 it would end at 41 and the fit rule moves it.
    const Case cases[] = {
        {"nothing", 3, 11, [](Screen&) {}},
        {"a character over it", 3, 11,
         [](Screen& s) {
             s.moveCursor(3, 13);
             s.printText("x");
         }},
        {"a character of another colour over it", 3, 11,
         [](Screen& s) {
             // Writes the same glyph in another colour, then restores colour 14. The cursor and
             // attribute match the kept print again, so only the count of cell edits shows that it
             // is stale.
             s.setColour(4);
             s.moveCursor(3, 12);
             s.printText("1");
             s.setColour(14);
         }},
        {"another colour", 3, 11, [](Screen& s) { s.setColour(30); }},
        {"the screen cleared", 3, 11, [](Screen& s) { s.clearScreen(); }},
        {"a fresh screen", 3, 11,
         [](Screen& s) {
             s.setTextMode40();
             // A fresh screen prints in grey; going back to 14 leaves the edit count as the only
             // thing that rules out the shortcut.
             s.setColour(14);
         }},
        {"a cell erased", 3, 11,
         [](Screen& s) {
             // The erase steps back from column 14 and blanks column 13, where the '2' stands.
             s.moveCursor(3, 14);
             s.eraseBack();
         }},
        {"a scroll", 3, 11,
         [](Screen& s) {
             // newLine from row 24 scrolls, so the number moves up to row 2 and row 3 shows what
             // was below it.
             s.moveCursor(24, 1);
             s.newLine();
         }},
        {"another number", 3, 11,
         [](Screen& s) {
             s.moveCursor(3, 11);
             s.printNumber(13);
         }},
        {"ending at column 39", 3, 36, [](Screen&) {}},
        {"ending at column 40", 3, 37, [](Screen&) {}},
        {"the fit rule", 3, 38, [](Screen&) {}},
        {"the fit rule on row 24", 24, 38, [](Screen&) {}},
        {"a scroll pending", 24, 37, [](Screen&) {}},
        {"row 25", 25, 37, [](Screen&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        Screen reference;
        // Both screens get the same first print and the same step between, so a later difference
        // can only come from the second print.
        for (Screen* s : {&screen, &reference}) {
            markRows(*s);
            s->setColour(14);
            s->moveCursor(c.row, c.column);
            s->printNumber(12);
            c.between(*s);
            // Returns to the place of the first print, which the shortcut requires, and drops a
            // scroll that print may have left pending.
            s->moveCursor(c.row, c.column);
            // Clears the mark so that the comparison below sees only the changes of the second
            // print.
            s->takeCellChanges();
        }
        screen.printNumber(12);
        // printText has no shortcut, so the reference goes through the cells one by one. Where
        // they already hold this text, neither screen may report a change.
        reference.printText(numberText(12) + " ");
        EXPECT_EQ(screen.cells(), reference.cells());
        EXPECT_EQ(screen.cursor(), reference.cursor());
        EXPECT_EQ(screen.wrapPending(), reference.wrapPending());
        EXPECT_EQ(screen.takeCellChanges(), reference.takeCellChanges());
        screen.printText("z"); // where a pending scroll lands
        reference.printText("z");
        EXPECT_EQ(screen.cells(), reference.cells());
    }
}

} // namespace
} // namespace zigzo::testing
