/*
 * Checks the level set-up cell by cell and the level-up screen row by row. The helper functions
 * rebuild the fixed pieces in a map from their own coordinates, apart from the drawing code, and
 * the Levels list pairs each tested level with its colours, counts and pieces. The main test
 * sweeps all 25 by 40 screen cells against that map, so a stray character fails as surely as a
 * missing piece. Scattered pieces depend on the random generator and are checked by count.
 */
#include "levels/levels.h"

#include "testing/game_fixture.h"

#include <map>

namespace zigzo::testing {
namespace {

struct Drawn {
    int code;
    int colour;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};
using Cells = std::map<std::pair<int, int>, Drawn>; // (row, column) -> what a fixed piece draws

void run(Cells& cells, int row, int first, int last, Drawn what, int step = 1) {
    for (int column = first; column <= last; column += step)
        cells[{row, column}] = what;
}
void barPair(Cells& cells, Drawn what) {
    for (int row = 7; row <= 13; ++row)
        cells[{row, 13}] = what;
    for (int row = 15; row <= 21; ++row)
        cells[{row, 27}] = what;
}
void dottedLine(Cells& cells) {
    run(cells, 13, 10, 30, {WallCode, 15}, 2);
}
void staircase(Cells& cells) {
    // From k = 1, row 10 and columns 8 to 11, down to k = 5, row 18 and columns 28 to 31.
    for (int k = 1; k <= 5; ++k)
        run(cells, 2 * k + 8, 5 * k + 3, 5 * k + 6, {'#', 4});
}
void sideLedges(Cells& cells, int colour) {
    run(cells, 11, 35, 39, {WallCode, colour});
    run(cells, 18, 2, 6, {WallCode, colour});
}
void twinWalls(Cells& cells, int colour) {
    run(cells, 11, 12, 28, {WallCode, colour});
    run(cells, 16, 12, 28, {WallCode, colour});
}

// The expected outcome of one level. The clubs and blobs are the numbers of tries, so they are
// upper bounds for what can be seen. A plain function pointer holds the fixed pieces, so the
// lambdas in the list cannot capture anything.
struct LevelCase {
    float level;
    int blobColour, wallColour;
    float blobCount;
    int clubs, blobs; // scattered pieces
    void (*fixed)(Cells&);
};

// One case for each table row, then 13 as the first level of the formula, and 20 and 100 further
// along it: 57 + 5 * 88 = 497 for the last.
const LevelCase Levels[] = {
    {1, 4, 1, 35, 0, 0, [](Cells&) {}},
    {2, 3, 1, 30, 0, 10, [](Cells&) {}},
    {3, 2, 2, 33, 12, 0, [](Cells&) {}},
    {4, 14, 6, 36, 0, 0,
     [](Cells& c) {
         barPair(c, {WallCode, 14});
     }},
    {5, 8, 7, 31, 0, 0, [](Cells& c) { twinWalls(c, 8); }},
    {6, 3, 9, 31, 0, 0,
     [](Cells& c) {
         barPair(c, {'%', 9}), sideLedges(c, 9);
     }},
    {7, 7, 8, 49, 0, 0, [](Cells& c) { dottedLine(c); }},
    {8, 4, 12, 50, 0, 0, [](Cells& c) { staircase(c); }},
    {9, 4, 12, 36, 0, 0, [](Cells& c) { twinWalls(c, 12), sideLedges(c, 12); }},
    {10, 5, 13, 54, 0, 0, [](Cells& c) { dottedLine(c), sideLedges(c, 13); }},
    {11, 4, 12, 55, 0, 0, [](Cells& c) { staircase(c), sideLedges(c, 12); }},
    {12, 4, 1, 65, 12, 0, [](Cells& c) { dottedLine(c); }},
    {13, 4, 1, 62, 12, 10, [](Cells& c) { dottedLine(c); }},
    {20, 4, 1, 97, 12, 10, [](Cells& c) { dottedLine(c); }},
    {100, 4, 1, 497, 12, 10, [](Cells& c) { dottedLine(c); }},
};

using SetUpLevel = GameFixture;

TEST_F(SetUpLevel, EachLevelDrawsItsPiecesMarksThemAndSetsItsColours) {
    for (const LevelCase& c : Levels) {
        SCOPED_TRACE("level " + std::to_string(int(c.level)));
        // Screen and board are both wiped for each case, because setUpLevel adds to what is there
        // and the pieces of the level before would count as strays.
        console.clearScreen();
        g.board = Board{};
        g.Level = c.level;
        g.Mode = 0;
        setUpLevel(console, g);
        EXPECT_EQ(g.BlobColour, c.blobColour);
        EXPECT_EQ(g.WallColour, c.wallColour);
        EXPECT_EQ(g.BlobCount, c.blobCount);
        // With Mode 0 the trail length must stay as it was; the Classic value has its own test.
        EXPECT_EQ(g.LevelTrail, 60);

        Cells fixed;
        c.fixed(fixed);
        int clubs = 0, blobs = 0;
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 40; ++column) {
                const Cell& shown = cell(row, column);
                // Rows 7 to 21 and columns 2 to 39 make 15 * 38 = 570 cells. The board is asked
                // about these alone.
                const bool interior = row >= 7 && row <= 21 && column >= 2 && column <= 39;
                const bool marked = interior && g.board(float(column), float(row)) == 1;
                // Fixed cells are looked up first. On level 12 a club may lie under the dotted
                // line, and that cell must then show the line's character and colour.
                if (auto it = fixed.find({row, column}); it != fixed.end()) {
                    EXPECT_EQ((Drawn{shown.code, shown.attribute.foreground}), it->second)
                        << row << "," << column;
                    EXPECT_TRUE(marked) << row << "," << column;
                } else if (shown.code == ClubCode && shown.attribute.foreground == 2 && interior) {
                    ++clubs;
                    EXPECT_TRUE(marked);
                } else if (shown.code == BlobCode && shown.attribute.foreground == 9 && interior) {
                    ++blobs;
                    EXPECT_TRUE(marked);
                } else {
                    EXPECT_EQ(shown.code, ' ') << "nothing else is drawn: " << row << "," << column;
                    EXPECT_FALSE(marked) << row << "," << column;
                }
            }
        }
        EXPECT_LE(clubs, c.clubs);
        EXPECT_LE(blobs, c.blobs);
        // Two scattered pieces on one cell, or one under the dotted line, leave fewer to count.
        // With 12 clubs, 8 to 12 visible ones pass.
        EXPECT_GE(clubs, c.clubs - 4) << "scattered pieces rarely share a cell";
        EXPECT_GE(blobs, c.blobs - 4);
    }
}

TEST_F(SetUpLevel, ClassicRaisesTheTrailAndShowsTheFirstLevel) {
    g.Mode = 1;
    // Level 1 draws no pieces, so the interior stays empty, and the colours and count below are
    // those of the first table row.
    setUpLevel(console, g);
    EXPECT_EQ(g.LevelTrail, 10000);
    EXPECT_EQ(takenInterior(), 0);
    EXPECT_EQ(g.WallColour, 1);
    EXPECT_EQ(g.BlobColour, 4);
    EXPECT_EQ(g.BlobCount, 35);
}

TEST_F(SetUpLevel, TheDottedLineCoversScatteredPiecesOnItsCells) {
    // Many seeds: on some, a club falls on the dotted line, which is drawn last.
    int covered = 0;
    for (int seed = 1; seed <= 200; ++seed) {
        console.seedRandom(float(seed));
        console.clearScreen();
        g.board = Board{};
        g.Level = 12;
        setUpLevel(console, g);
        for (int column = 10; column <= 30; column += 2) {
            ASSERT_EQ(cell(13, column).code, WallCode);
            ASSERT_EQ(cell(13, column).attribute.foreground, 15);
        }
        // Apart, 12 clubs and 11 dots take 23 cells. Fewer means that some pieces shared a cell,
        // and the comparison then adds 1 for this seed.
        covered += takenInterior() < 12 + 11;
    }
    EXPECT_GT(covered, 0);
}

using LevelUp = GameFixture;

// The early keys hold no space and the space arrives at second 1, so the elapsed time shows that
// the screen really waited for it.
TEST_F(LevelUp, NamesTheNextLevelAndWaitsForASpace) {
    g.Level = 2;
    platform.type("Z'/x", 0.0); // steering keys still waiting from the level are dropped
    platform.type(" ", 1.0);
    showLevelUp(console, g);
    EXPECT_EQ(platform.keysLeft(), 0u);
    EXPECT_GE(platform.elapsedSeconds(), 1.0);
    const auto& cells = console.screen().cells();
    EXPECT_EQ(rowText(cells, 3), "            Zigzo  v 4.03") << "the title banner heads the screen";
    std::vector<std::string> rows;
    for (int row = 9; row <= 16; ++row)
        rows.push_back(rowText(cells, row));
    // The two blanks before the 2 are the one that ends the text and the one that printNumber puts
    // in front of the number.
    EXPECT_EQ(rows, (std::vector<std::string>{"", "CONGRATULATIONS!", "", "YOU ARE NOW ON LEVEL  2", "", "",
                                              "Press SPACE", ""}));
    EXPECT_EQ(cell(10, 1).attribute.foreground, 15);
    EXPECT_EQ(cell(12, 1).attribute.foreground, 14);
    // The text fills columns 1 to 21 and the number's leading blank column 22, so column 23 is the
    // digit itself.
    EXPECT_EQ(cell(12, 23).attribute.foreground, 14);
    EXPECT_EQ(cell(15, 1).attribute.foreground, 7);
}

} // namespace
} // namespace zigzo::testing
