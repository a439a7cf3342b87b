/*
 * Checks both screens by typing keys into the fixture's platform, running the screen and comparing
 * the console's cells with the expected rows, screen row 1 at index 0. Where colours are compared,
 * each row is painted with one digit: f for colour 15, the others as themselves. Keys are typed
 * before the call, because the screen comes back only once its wait is answered or the program
 * ends.
 */
#include "screens/closing.h"

#include "testing/game_fixture.h"

namespace zigzo::testing {
namespace {

class Closing : public GameFixture {
  protected:
    // 9 differs from the 7 and 15 that the farewell sets itself, so a row drawn in the wrong one
    // of the three shows.
    void SetUp() override { g.TitleColour = 9; }
};

TEST_F(Closing, TheFarewellScreenThenALineInputThatIsThrownAway) {
    platform.type("bye, now\r", 0.5);
    showClosingScreen(console, g);
    // The console breaks a long text after column 40, in mid-word if need be: "those belo" ends
    // one row and "w and others" starts the next.
    const std::vector<std::string> rows = {
        "            Zigzo v 4.03",
        "",
        "(C) 2003 Pebblewick Games",
        "",
        "Thanks for playing Zigzo.",
        "I hope you enjoyed it!",
        "",
        "Latest versions of this game, those belo",
        "w and others can be downloaded from",
        "",
        "http://pebblewick.example/games",
        "",
        "Tumblebeet - roll a runaway beetroot dow",
        "n a hill of forks, spoons and jam.",
        "",
        "Moonmarmot - guide a hungry marmot acros",
        "s the moon to its lost cheese.",
        "",
        "Press enter to finishbye, now",
    };
    std::vector<std::string> colours;
    for (size_t i = 0; i < rows.size(); ++i) {
        const char colour = i == 0 || i == 10 ? 'f' : i == 2 || i == 18 ? '7' : '9';
        colours.push_back(paint(rows[i], colour));
    }
    EXPECT_TRUE(matchesScreen(console.screen().cells(), lines(rows), lines(colours)));
    // The prompt is on row 19; Enter leaves the cursor at the start of the next row.
    EXPECT_EQ(console.screen().cursor(), (Cursor{20, 1, false}));
}

class ErrorScreen : public GameFixture {
  protected:
    // Makes a failure without a note, so the report goes from the codes straight to the hint or
    // the prompt.
    void report(int failureCode, int locationCode) {
        showErrorScreen(console, g, Failure(failureCode, locationCode));
    }
};

TEST_F(ErrorScreen, AMissingFileGetsTheHintAndSpaceReturnsToStartOver) {
    console.moveCursor(12, 7);
    console.printText("field");
    // The x and q are dropped and the space ends the wait, which uses up all three keys.
    platform.type("xq ", 0.5);
    report(53, 5100);
    const std::vector<std::string> rows = {
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "      field",
        "",
        " *** ERROR ***",
        "",
        " ERR  53  --- ERL  5100",
        "",
        " Be sure to copy all files from the ZIP",
        "to the same folder before playing.",
        "",
        "Press SPACE to play, Q to quit",
    };
    std::vector<std::string> colours;
    for (size_t i = 0; i < rows.size(); ++i)
        colours.push_back(paint(rows[i], i == 20 ? 'f' : i == 11 ? '7' : '4'));
    EXPECT_TRUE(matchesScreen(console.screen().cells(), lines(rows), lines(colours)));
    EXPECT_EQ(g.MenuKey, " ");
    EXPECT_EQ(platform.keysLeft(), 0u);
}

TEST_F(ErrorScreen, AShortFileHasNoHintAndTheReportScrollsAtTheBottom) {
    for (int row = 1; row <= 24; ++row) {
        console.moveCursor(row, 1);
        console.printText("row " + std::to_string(row));
    }
    console.moveCursor(25, 1);
    console.printText("status");
    // From row 22 two line ends put the heading on row 24. The five line ends after it (two below
    // the heading, one after the codes, one for the blank row, one after the prompt) scroll once
    // each.
    console.moveCursor(22, 1);
    platform.type(" ");
    report(62, 5130);
    // Five scrolls: the old rows 6-23 moved up by five; row 24 was written over; row 25 stays.
    std::vector<std::string> rows;
    for (int row = 6; row <= 23; ++row)
        rows.push_back("row " + std::to_string(row));
    for (const char* line :
         {" *** ERROR ***", "", " ERR  62  --- ERL  5130", "", "Press SPACE to play, Q to quit", ""})
        rows.push_back(line);
    rows.push_back("status");
    EXPECT_TRUE(matchesScreen(console.screen().cells(), lines(rows)));
}

TEST_F(ErrorScreen, AFailureWithANoteShowsItUnderTheCodes) {
    // A shared table's helper that refused the entry: its line, wrapped as the console wraps text.
    console.moveCursor(12, 7);
    console.printText("field");
    platform.type(" ", 0.5);
    showErrorScreen(
        console, g,
        Failure(75, 5200,
                "zigzo-score: the recording's clock ran slow; your entry went into your own tables"));
    // The first note line is 39 characters, the most printNote allows. Code 75 is not FileMissing,
    // so no ZIP hint follows and the prompt is at index 21.
    const std::vector<std::string> rows = {
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "      field",
        "",
        " *** ERROR ***",
        "",
        " ERR  75  --- ERL  5200",
        "",
        " zigzo-score: the recording's clock ran",
        " slow; your entry went into your own",
        " tables",
        "",
        "Press SPACE to play, Q to quit",
    };
    std::vector<std::string> colours;
    for (size_t i = 0; i < rows.size(); ++i)
        colours.push_back(paint(rows[i], i == 21 ? 'f' : i == 11 ? '7' : '4'));
    EXPECT_TRUE(matchesScreen(console.screen().cells(), lines(rows), lines(colours)));
}

TEST_F(ErrorScreen, QEndsTheProgramAndAnEarlierAnswerActsAtOnce) {
    platform.type("q");
    platform.type("Q", 1.0);
    EXPECT_THROW(report(75, 5000), ProgramEnd);
    EXPECT_NEAR(platform.elapsedSeconds(), 1.0, 1e-9) << "lower-case q is dropped";

    g.MenuKey = Text("Q"); // a failure during the closing screen (a Text: GCC 12's -Wrestrict misreads = "Q")
    platform.stopAfter(platform.elapsedSeconds());
    // No key is typed for this report: the Q already in MenuKey ends it before a poll.
    EXPECT_THROW(report(61, 5020), ProgramEnd);

    // Replaces the Q as well, with which the next report would end the program at once.
    g.MenuKey = Text("C"); // the mode menu's answer: keys are polled
    platform.type(" ", 2.0);
    platform.stopAfter(3.0);
    EXPECT_NO_THROW(report(61, 5020));
}

} // namespace
} // namespace zigzo::testing
