/*
 * Runs the title screen, its menu and the space pause against queued keys, then checks cells,
 * cursor, chosen mode and leftover keys. The shade rows have fixed glyphs but random colours, so a
 * helper checks their colours separately and replaces them with a marker that the expected text
 * carries too.
 */
#include "screens/title.h"

#include "testing/game_fixture.h"

#include <sstream>

namespace zigzo::testing {
namespace {

std::string shadeRow() {
    std::string row;
    // The block takes several bytes in UTF-8, so the row is joined from strings, not filled with
    // one char.
    for (int i = 0; i < 40; ++i)
        row += "░";
    return row;
}

// The shade rows' colours are random: each block is light blue or red. Checks them and blanks them
// out of the colour layer so that the rest compares whole.
std::string colourTextWithoutShades(const Grid& cells) {
    std::istringstream in(colourText(cells));
    std::string text;
    int row = 0;
    for (std::string line; std::getline(in, line);) {
        // The left side runs first, so row is already raised when it is compared with 7.
        if (++row == 1 || row == 7) {
            EXPECT_EQ(line.find_first_not_of("94"), std::string::npos) << "row " << row << ": " << line;
            EXPECT_EQ(line.size(), 40u);
            line = std::string(40, 's');
        }
        text += line + "\n";
    }
    return text;
}

// Rows 1 and 7 are blank here; the two functions below fill them with shade blocks or colour
// markers.
const std::vector<std::string> TitleRows = {
    "",
    "",
    "            Zigzo  v 4.03",
    "",
    "(C) 2003 Pebblewick Games",
    "",
    "",
    "",
    "Move the zigzo around using Z X ' / and",
    "avoid crashing into objects or his",
    "own trail. Note CAPS LOCK must be on.",
    "",
    "You can play either:",
    "Classic (press C) - try to make the long",
    "est trail you can on one screen, or",
    "",
    "Levels (press L) - where you move throug",
    "h increasingly tricky levels - a trail o",
    "f 60 moves you on to the next level.",
    "",
    "Press either C or L to play, Q to quit",
};

std::string titleGlyphs() {
    auto rows = TitleRows;
    rows[0] = rows[6] = shadeRow();
    return lines(rows);
}

std::string titleColours() {
    std::vector<std::string> rows;
    // Index 4 is the credit line, index 20 the prompt in 15.
    for (size_t i = 0; i < TitleRows.size(); ++i)
        rows.push_back(paint(TitleRows[i], i == 4 ? '4' : i == 20 ? 'f' : '9'));
    rows[0] = rows[6] = std::string(40, 's');
    return lines(rows);
}

class Title : public GameFixture {};

TEST_F(Title, TheTitleAndMenuScreenAsTheGameDrawsIt) {
    platform.type("L", 1.0);
    showTitleAndMenu(console, g);
    const Grid& cells = console.screen().cells();
    EXPECT_TRUE(matchesScreen(cells, titleGlyphs()));
    EXPECT_EQ(colourTextWithoutShades(cells), titleColours());
    EXPECT_EQ(console.screen().cursor(), (Cursor{22, 1, false}));
    EXPECT_EQ(g.Mode, 0);
    EXPECT_EQ(g.MenuKey, "L");
    EXPECT_EQ(platform.display(), cells) << "the display mirrors the grid";
}

TEST_F(Title, TheMenuTakesOnlyUpperCaseAnswersInTheOrderTyped) {
    struct Case {
        const char* typed;
        float mode;
        size_t left;
    };
    // LC stops at L, so the C stays queued; clqxC drops four keys before the C counts.
    for (const Case c : {Case{"clqxC", 1, 0}, Case{"xL", 0, 0}, Case{"LC", 0, 1}, Case{"c l C", 1, 0}}) {
        HeadlessPlatform keys;
        Console screen(keys);
        // Each case needs its own copy: a MenuKey holding the previous answer would end the menu
        // before a key was read.
        GameState state = g;
        keys.type(c.typed);
        showTitleAndMenu(screen, state);
        EXPECT_EQ(state.Mode, c.mode) << c.typed;
        EXPECT_EQ(keys.keysLeft(), c.left) << c.typed;
    }
}

TEST_F(Title, TwoBannersAlmostNeverShowTheSameShades) {
    showTitleBanner(console, g);
    const std::string first = colourText(console.screen().cells());
    // The second banner continues the same random sequence. With even odds, two sets of 80 blocks
    // in two colours match once in 2^80 times.
    showTitleBanner(console, g);
    EXPECT_NE(colourText(console.screen().cells()), first);
    EXPECT_EQ(console.screen().attribute().foreground, 0) << "the banner leaves black in force";
    EXPECT_EQ(console.screen().cursor().row, 9);
}

TEST_F(Title, WaitForSpaceDropsEveryOtherKey) {
    platform.type("Zq\r", 0.0);
    platform.type(" ", 2.0);
    platform.type("X", 3.0);
    waitForSpace(console);
    EXPECT_EQ(rowText(console.screen().cells(), 1), "Press SPACE");
    EXPECT_EQ(cell(1, 1).attribute.foreground, 7);
    EXPECT_EQ(console.screen().cursor().row, 2);
    // The wait ends with the space at 2.0 seconds; the X due at 3.0 is the one key left.
    EXPECT_NEAR(platform.elapsedSeconds(), 2.0, 1e-9);
    EXPECT_EQ(platform.keysLeft(), 1u);
}

} // namespace
} // namespace zigzo::testing
