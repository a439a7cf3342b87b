/*
 * Runs the field functions against a scripted platform and compares three things: the characters
 * and colours on the screen, the marks in the board, and the shared head position. Screen and
 * board are checked apart because drawing text does not mark cells. The crash tests queue timed
 * keys before they call crashSequence, which returns only once a space is the last key read, and
 * then bound the elapsed time in ticks.
 */
#include "game/field.h"

#include "console/failure.h"
#include "testing/game_fixture.h"

namespace zigzo::testing {
namespace {

using Field = GameFixture;

TEST_F(Field, StatusLinesShowTheHeadingAndLabels) {
    struct Case {
        float level;
        const char* row3;
    };
    // LEVEL starts at column 29, which is 40 - 11. Two spaces precede the digits: one ends the
    // label, the other comes from numberText.
    for (const Case c : {Case{1, "  SCORE =                   LEVEL =  1"},
                         Case{12, "  SCORE =                   LEVEL =  12"}}) {
        console.clearScreen();
        g.Level = c.level;
        drawStatus(console, g);
        const std::vector<std::string> rows = {"            THE ZIGZO GAME", "", c.row3};
        EXPECT_TRUE(matchesScreen(console.screen().cells(), lines(rows),
                                  lines({paint(rows[0], '7'), "", paint(rows[2], '7')})));
    }
}

TEST_F(Field, WallsFrameTheFieldInTheirColourAndAreMarked) {
    g.WallColour = 9;
    drawWalls(console, g);
    // Five empty rows come first, so index 5 is screen row 6, the top wall; the same entry is
    // pushed again after the 15 interior rows to stand for row 22.
    std::vector<std::string> glyphs(5), colours(5);
    glyphs.push_back("████████████████████████████████████████");
    colours.push_back(std::string(40, '9'));
    for (int row = 7; row <= 21; ++row) {
        glyphs.push_back("█                                      █");
        colours.push_back("9" + std::string(38, '.') + "9");
    }
    glyphs.push_back(glyphs[5]);
    colours.push_back(colours[5]);
    EXPECT_TRUE(matchesScreen(console.screen().cells(), lines(glyphs), lines(colours)));
    for (int column = 1; column <= 40; ++column) {
        EXPECT_EQ(g.board(float(column), 6), 1);
        EXPECT_EQ(g.board(float(column), 22), 1);
    }
    for (int row = 7; row <= 21; ++row) {
        EXPECT_EQ(g.board(1, float(row)), 1);
        EXPECT_EQ(g.board(40, float(row)), 1);
    }
    EXPECT_EQ(takenInterior(), 0);
}

TEST_F(Field, RandomCellCoversTheInteriorOnly) {
    int seen[41][24] = {};
    // 20000 draws over 570 cells give about 35 per cell, so a reachable cell left unseen is very
    // unlikely.
    for (int i = 0; i < 20000; ++i) {
        randomCell(console, g);
        ASSERT_GE(g.HeadX, 2);
        ASSERT_LE(g.HeadX, 39);
        ASSERT_GE(g.HeadY, 7);
        ASSERT_LE(g.HeadY, 21);
        ++seen[int(g.HeadX)][int(g.HeadY)];
    }
    for (int column = 2; column <= 39; ++column)
        for (int row = 7; row <= 21; ++row)
            EXPECT_GT(seen[column][row], 0) << column << "," << row;
}

TEST_F(Field, BlobsTakeOnlyFreeCellsAndDroppedTriesAreNotRepeated) {
    g.BlobColour = 4;
    g.BlobCount = 0;
    placeBlobs(console, g);
    EXPECT_EQ(takenInterior(), 0);

    // A piece on every cell of row 7: blobs never cover it.
    for (int column = 2; column <= 39; ++column)
        g.board(float(column), 7) = 1;
    g.BlobCount = 40;
    placeBlobs(console, g);
    // The 38 cells marked by hand in row 7 are subtracted, leaving only the blobs. Of the 40
    // tries, those that hit a taken cell add nothing, hence an upper bound and not an exact count.
    const int taken = takenInterior() - 38;
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, 40);
    for (int column = 2; column <= 39; ++column)
        EXPECT_EQ(cell(7, column).code, ' ') << "column " << column;

    // Tries are random, so filling the field takes far more of them than there are cells; 100000
    // is about 175 per cell.
    g.BlobCount = 100000;
    placeBlobs(console, g);
    EXPECT_EQ(takenInterior(), 570) << "a count beyond the free interior fills every free cell";
    EXPECT_EQ(cell(8, 2).code, BlobCode);
    EXPECT_EQ(cell(8, 2).attribute.foreground, 4);
}

TEST_F(Field, ClearBoardFreesTheInteriorButNotTheWalls) {
    g.WallColour = 1;
    drawWalls(console, g);
    for (int column = 2; column <= 39; ++column)
        g.board(float(column), 13) = 1;
    clearBoard(g);
    EXPECT_EQ(takenInterior(), 0);
    EXPECT_EQ(g.board(1, 7), 1);
    EXPECT_EQ(g.board(20, 22), 1);
}

TEST_F(Field, PlotAtHeadRoundsHalvesToEven) {
    g.PlotText = "A";
    // Both halves are needed: 12.5 going down to 12 and 13.5 going up to 14 tells rounding to even
    // from rounding always up or always down.
    for (auto [y, row] : {std::pair{12.5f, 12}, std::pair{13.5f, 14}, std::pair{7.0f, 7}}) {
        g.HeadX = 19;
        g.HeadY = y;
        plotAtHead(console, g);
        EXPECT_EQ(cell(row, 19).code, 'A') << "HeadY " << y;
    }
    g.HeadX = 41;
    EXPECT_THROW(plotAtHead(console, g), Failure);
}

TEST_F(Field, ABoardIndexOutsideTheGridFailsWithCode9) {
    try {
        g.board(41, 3) = 1;
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.failureCode(), 9);
    }
    // The board is larger than the field: column 0 and row 23 are valid indices, while row -1 and
    // column 41 fail.
    EXPECT_THROW((void)g.board(0, -1), Failure);
    EXPECT_NO_THROW((void)g.board(0, 23));
}

class Crash : public GameFixture {
  protected:
    void SetUp() override {
        console.setColour(14);
        // Starting from a key that is not a space means the loop can end only through a key read
        // during the sequence.
        g.Key = "X";
    }
};

TEST_F(Crash, FlashesUntilASpaceIsTheLastKeyRead) {
    // A space followed by another key before the check keeps it going; a steering key too.
    platform.type(" Z", 0.05);
    platform.type("X", 0.5);
    platform.type(" ", 1.0);
    crashSequence(console, g);
    EXPECT_EQ(g.Key, " ");
    EXPECT_EQ(platform.keysLeft(), 0u);
    EXPECT_GE(platform.elapsedSeconds(), 1.0);
    // A pass holds two waits, so the space at 1.0 must end the sequence within a few ticks.
    EXPECT_LT(platform.elapsedSeconds(), 1.0 + 4 * TickSeconds);
    EXPECT_EQ(g.HeadX, 19);
    // The head keeps the unrounded 12.5; only the printing position is rounded.
    EXPECT_EQ(g.HeadY, 12.5f);
    auto expected = lines({"", "", "", "", "              PRESS SPACE"});
    // The mask holds one hex digit for each character's colour: e is 14, set in SetUp and left
    // unchanged by the crash sequence.
    EXPECT_TRUE(matchesScreen(console.screen().cells(), expected,
                              lines({"", "", "", "", "..............eeeee.eeeee"})));
}

TEST_F(Crash, ShowsCrashForOneTickThenBlanks) {
    platform.type(" ", 0.05); // ends the first pause early
    platform.stopAfter(0.2);
    crashSequence(console, g);
    // CRASH! was drawn over the field, then six blanks.
    EXPECT_EQ(rowText(console.screen().cells(), 12), "");
    // The space ended the first pause at once; the second ran its full tick from inside a clock step.
    EXPECT_GT(platform.elapsedSeconds(), 0.05 + TickSeconds);
    EXPECT_LE(platform.elapsedSeconds(), 0.05 + 2 * TickSeconds);
}

TEST_F(Crash, TheCrashTextOverwritesOnlyTheScreenNotTheBoard) {
    g.PlotText = "#";
    g.HeadY = 12;
    // Fills columns 17 to 26. The six characters of the crash text cover 19 to 24, so two marks
    // remain on either side.
    for (g.HeadX = 17; g.HeadX <= 26; ++g.HeadX)
        plotAtHead(console, g);
    g.board(20, 12) = 1;
    platform.type(" ", 0.0);
    crashSequence(console, g);
    EXPECT_EQ(rowText(console.screen().cells(), 12), "                ##      ##");
    // Cell 20 stays taken although the screen now shows a blank there, and cell 21 stays free
    // although a character was plotted on it.
    EXPECT_EQ(g.board(20, 12), 1);
    EXPECT_EQ(g.board(21, 12), 0);
}

} // namespace
} // namespace zigzo::testing

namespace zigzo::testing {
namespace {

class CrashAtMidnight : public GameFixture {
  protected:
    // The clock starts 0.1 seconds before midnight (86400), so the day changes while the sequence
    // waits for the space at 0.5.
    CrashAtMidnight() : GameFixture(86399.9) {}
};

TEST_F(CrashAtMidnight, TheTimingMessageTurnsTheCrashTextsRed) {
    console.setColour(14);
    g.Key = "X";
    platform.type(" ", 0.5);
    crashSequence(console, g);
    EXPECT_EQ(rowText(console.screen().cells(), 2), " Timing Error! Game continues.");
    EXPECT_EQ(rowText(console.screen().cells(), 5), "              PRESS SPACE");
    // The colour was 14 before the call. The sequence sets no colour itself, so the red left by
    // the timing message carries over to its later texts.
    EXPECT_EQ(cell(5, 15).attribute.foreground, 4);
}

} // namespace
} // namespace zigzo::testing
