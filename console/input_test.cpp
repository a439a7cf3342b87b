/*
 * Runs a Console against a headless platform with virtual time: keys are scripted for a moment
 * counted from the start, and a wait jumps to the next key or deadline instead of sleeping. The
 * fixture sets up 40-column text mode, then a test scripts keys, calls the console and compares
 * the result with its screen cells, the copy the display received, and the platform's counts of
 * time, waits and presents. Keys have to be scripted before the call that reads them, since a wait
 * with nothing left to come ends in ScriptEnded. Tests that need another start time, date or a
 * fresh screen build their own platform and console.
 */
#include "console/console.h"

#include "platform/headless.h"
#include "testing/failure_testing.h"
#include "testing/screen_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zigzo::testing {
namespace {

using namespace std::string_literals;

// The headless platform, noting the cursor the display showed whenever the console took a key.
class WatchedPlatform : public HeadlessPlatform {
  public:
    using HeadlessPlatform::HeadlessPlatform;
    // The cursor is noted after the base class has handed over a key, and an empty read adds
    // nothing, so entry i belongs to the i-th key taken.
    std::optional<KeyPress> readKey() override {
        const auto key = HeadlessPlatform::readKey();
        if (key) cursorsAtKeys.push_back(displayCursor());
        return key;
    }
    // Grows over the whole test; clear it before checking a later stage by index.
    std::vector<Cursor> cursorsAtKeys;
};

class ConsoleTest : public ::testing::Test {
  protected:
    // The start is 10:00, far enough from midnight that the clock does not fall back during the
    // 600 seconds of the script. A wait that would pass those 600 seconds throws instead of
    // hanging the test.
    explicit ConsoleTest(double startSeconds = 36000.0) : platform(startSeconds) {
        platform.stopAfter(600);
        console.setTextMode40();
    }

    // Rows count from 1, and trailing blanks are not part of the text, so expected values spell
    // out only the leading ones.
    std::string row(int r) const { return rowText(console.screen().cells(), r); }
    void expectCursor(int row, int column) const {
        EXPECT_EQ(console.screen().cursor().row, row);
        EXPECT_EQ(console.screen().cursor().column, column);
    }

    // Must stay declared before the console: members are built in this order, and the console is
    // given a reference to the platform. Destruction runs in reverse, so the console goes first.
    WatchedPlatform platform;
    Console console{platform};
};

// ---------------------------------------------------------------------------------------------------
// pollKey

TEST_F(ConsoleTest, PollKeyOnAnEmptyQueueGivesTheEmptyTextWithoutWaiting) {
    platform.type("k", 1.0); // not pressed yet
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(console.pollKey(), "");
    // Polling must not move the virtual clock. If it did, the key due at 1.0 could arrive and the
    // empty results above would depend on the number of polls.
    EXPECT_EQ(platform.elapsedSeconds(), 0.0);
    EXPECT_EQ(platform.waits(), 0);
    EXPECT_EQ(platform.keysLeft(), 1u);
}

TEST_F(ConsoleTest, PollKeyGivesKeysOldestFirstExactlyAsTyped) {
    platform.type("zZ'/ q\r");
    platform.press({0, scan::Up});
    platform.press({0, scan::Left});
    platform.press({224, 0});
    // A key with code 0 comes as two characters, the 0 and then its scan code, while code 224
    // stays a single character even with scan code 0. The s suffix is needed because a plain C
    // string would end at the leading 0.
    for (const Text& expected : {"z"s, "Z"s, "'"s, "/"s, " "s, "q"s, "\r"s, "\0\x48"s, "\0\x4b"s, "\xe0"s})
        EXPECT_EQ(console.pollKey(), expected);
    EXPECT_EQ(console.pollKey(), "");
    EXPECT_EQ(platform.elapsedSeconds(), 0.0);
}

// ---------------------------------------------------------------------------------------------------
// what reaches the display

// The game prints its score and the head again each tick: a print that leaves every cell as it
// stood is not sent to the display again, and any change of glyph, colour or blink is.
TEST_F(ConsoleTest, OnlyAPrintThatChangesACellIsPresented) {
    // One print tried against the same prepared screen, with whether it should cause a present.
    struct Case {
        const char* what;
        std::function<void(Console&)> print;
        bool presented;
    };
    // These cases depend on the screen drawn in the loop: "Score" at row 5, column 3 in colour 14,
    // and 120 at the top left. Colour 30 is 14 + 16, the same colour with blinking added. The 41
    // spaces fill the 40 columns of row 24, and the last one needs a new row, which scrolls the
    // screen.
    const Case cases[] = {
        {"the same text", [](Console& c) { c.moveCursor(5, 3), c.setColour(14), c.printText("Score"); },
         false},
        {"the same number", [](Console& c) { c.moveCursor(1, 1), c.setColour(7), c.printNumber(120); },
         false},
        {"spaces over spaces", [](Console& c) { c.moveCursor(10, 1), c.printSpaces(5); }, false},
        {"a new line that does not scroll", [](Console& c) { c.moveCursor(3, 1), c.newLine(); }, false},
        {"another glyph", [](Console& c) { c.moveCursor(5, 3), c.setColour(14), c.printText("Scorf"); },
         true},
        {"another colour", [](Console& c) { c.moveCursor(5, 3), c.setColour(12), c.printText("Score"); },
         true},
        {"blinking", [](Console& c) { c.moveCursor(5, 3), c.setColour(30), c.printText("Score"); }, true},
        {"another number", [](Console& c) { c.moveCursor(1, 1), c.setColour(7), c.printNumber(130); }, true},
        {"spaces over text", [](Console& c) { c.moveCursor(5, 3), c.printSpaces(1); }, true},
        {"a new line that scrolls", [](Console& c) { c.moveCursor(24, 1), c.newLine(); }, true},
        {"a line that wraps into a scroll",
         [](Console& c) { c.moveCursor(24, 1), c.setColour(7), c.printText(Text(41, ' ')); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The console is shared by the cases, so the screen is drawn afresh to undo a scroll or
        // colour left by the one before.
        console.setTextMode40();
        console.moveCursor(5, 3);
        console.setColour(14);
        console.printText("Score");
        console.moveCursor(1, 1);
        console.setColour(7);
        console.printNumber(120);
        // Brings the display up to date before the count is taken; otherwise the prepared screen
        // could be counted as the case's own present.
        console.pollKey();
        const std::int64_t before = platform.presents();
        c.print(console);
        console.pollKey();
        // The count is exact: a print that changes many cells, such as a scroll, still costs one
        // present.
        EXPECT_EQ(platform.presents() - before, c.presented ? 1 : 0);
        // Holds for the skipped presents too: leaving one out must not leave the display behind
        // the screen.
        EXPECT_EQ(platform.display(), console.screen().cells());
    }
}

// ---------------------------------------------------------------------------------------------------
// inputLine

TEST_F(ConsoleTest, InputLineWrapsThePromptWithoutTheFitRuleAndAddsNothingAfterIt) {
    // Columns 37 to 40 hold the four letters of "Name", so the question mark wraps to row 4
    // instead of the whole prompt moving there. The typed text follows it directly.
    console.moveCursor(3, 37);
    platform.type("Ann\r");
    EXPECT_EQ(console.inputLine("Name?"), "Ann");
    EXPECT_EQ(row(3), std::string(36, ' ') + "Name");
    EXPECT_EQ(row(4), "?Ann");
    expectCursor(5, 1);
}

// A new console for each case keeps the prompt on row 1, where the echo is checked.
TEST(InputLine, GivesTheFirstItemOfTheTypedLine) {
    struct Case {
        const char* typed;
        const char* result;
    };
    // A comma ends the item unless a quote opened it, and a missing closing quote lets the item
    // run to the end of the line. Spaces before the item are dropped, those after it are kept.
    const Case cases[] = {
        {"apple,pear", "apple"},
        {"\"apple,pear\"", "apple,pear"},
        {"   apple  ", "apple  "},
        {"\"apple, pear", "apple, pear"},
        {"", ""},
        {" ,pear", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        HeadlessPlatform platform;
        Console console(platform);
        console.setTextMode40();
        platform.type(std::string(c.typed) + "\r");
        EXPECT_EQ(console.inputLine("? "), c.result);
        std::string echoed = std::string("? ") + c.typed;
        // The row's text has no trailing blanks, so they are cut here too: an empty line leaves
        // just "?". The question mark guarantees that the search finds something.
        echoed.erase(echoed.find_last_not_of(' ') + 1);
        EXPECT_EQ(rowText(console.screen().cells(), 1), echoed) << "the whole line echoes";
    }
}

TEST_F(ConsoleTest, BackspaceAndLeftArrowEraseTheLastCharacterAndEscTheLine) {
    // Backspace takes the c and the left arrow the b, so the d lands right after the a.
    platform.type("abc\b");
    platform.press({0, scan::Left});
    platform.type("d\r");
    EXPECT_EQ(console.inputLine("Name:"), "ad");
    EXPECT_EQ(row(1), "Name:ad");

    // Esc empties the line but does not end it: typing goes on after the same prompt until Enter.
    platform.type("xyz\x1b"
                  "ok\r");
    EXPECT_EQ(console.inputLine("Name:"), "ok");
    EXPECT_EQ(row(2), "Name:ok");

    platform.press({0, scan::Left}); // nothing to erase: the prompt stays
    // The literal is split because a hex escape takes in all the hex digits that follow: joined,
    // the a would become part of the Esc code.
    platform.type("\b\x1b"
                  "a\r");
    EXPECT_EQ(console.inputLine("Name:"), "a");
    EXPECT_EQ(row(3), "Name:a");
}

TEST_F(ConsoleTest, EditingCrossesTheRowBoundaryBothWays) {
    // "abc" fills columns 38 to 40 and "de" starts row 11. Three erases take e, d and c, going
    // back over the boundary, so X lands in column 40 and Y on row 11 again.
    console.moveCursor(10, 38);
    platform.type("abcde\b\b\bXY\r");
    EXPECT_EQ(console.inputLine(""), "abXY");
    EXPECT_EQ(row(10), std::string(37, ' ') + "abX");
    // The e stood in column 2, so a lone Y also shows that erasing blanked its cell.
    EXPECT_EQ(row(11), "Y");
    expectCursor(12, 1);
}

TEST_F(ConsoleTest, EditingAtTheEndOfRow24EraseBeforeAndAfterThePendingScroll) {
    console.printText("top");
    // The prompt takes column 39 and leaves just column 40, so the first typed character fills the
    // row.
    console.moveCursor(24, 39);
    // "a" fills row 24; erasing it drops the pending scroll. "b" fills it again, "c" scrolls and
    // starts the fresh row 24; two erases take "c" and then "b" at the end of row 23.
    platform.type("a\bbc\b\b\r");
    EXPECT_EQ(console.inputLine(">"), "");
    std::vector<std::string> rows(25);
    // Index 22 is row 23, where the prompt of row 24 stands after the scroll. "top" was on row 1
    // and has left the screen, so the other rows are empty.
    rows[22] = std::string(38, ' ') + ">";
    EXPECT_TRUE(matchesScreen(console.screen().cells(), lines(rows))) << "one scroll in all";
    expectCursor(24, 1);
}

TEST_F(ConsoleTest, EditingAtTheEndOfRow25ErasesOnRow25) {
    console.moveCursor(24, 1);
    console.printText("above");
    // Again one free cell after the prompt. This time the row being edited is the last one, which
    // keeps its text while the rows above it scroll.
    console.moveCursor(25, 39);
    platform.type("a\bb\r");
    EXPECT_EQ(console.inputLine(">"), "b");
    EXPECT_EQ(row(25), std::string(38, ' ') + ">b");
    // The text began on row 24, so two scrolls put it on row 22.
    EXPECT_EQ(row(22), "above") << "the pending scroll and the line end's own";
}

TEST_F(ConsoleTest, TheLineTakes255CharactersAndIgnoresFurtherKeys) {
    // The 256th a is ignored, so Backspace removes the 255th and c takes its place. Had the extra
    // key been stored, Backspace would have removed that one and the c would have found no room.
    platform.type(std::string(256, 'a') + "\bc\r");
    EXPECT_EQ(console.inputLine(""), std::string(254, 'a') + "c");
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(row(r), std::string(40, 'a')) << "row " << r;
    // 255 characters are six full rows of 40 and 15 more: 14 times a, then the c.
    EXPECT_EQ(row(7), std::string(14, 'a') + "c");
    expectCursor(8, 1);
}

TEST_F(ConsoleTest, AKeyWithoutACharacterAddsCode0) {
    platform.press({0, scan::Down});
    platform.type("x\r");
    // In a typed line such a key adds one character, unlike pollKey, which gives the scan code as
    // well.
    EXPECT_EQ(console.inputLine(">"), "\0x"s);
    // The prompt is in column 1, so the code 0 has a cell of its own in column 2 and the x follows
    // in column 3.
    EXPECT_EQ(console.screen().at(1, 2).code, 0);
    EXPECT_EQ(console.screen().at(1, 3).code, 'x');
}

TEST_F(ConsoleTest, TheDisplayShowsTheCursorOnlyWhileTheLineIsRead) {
    console.printText("Hi");
    // The poll also brings the display up to date, so its cursor can be checked.
    EXPECT_EQ(console.pollKey(), "");
    EXPECT_FALSE(platform.displayCursor().visible);

    console.newLine();
    platform.type("AB\b\r", 1.0);
    EXPECT_EQ(console.inputLine("Name: "), "A");
    // The prompt is six characters long, so A is awaited in column 7, B in 8 and Backspace in 9;
    // after the erase, Enter is awaited in column 8 again.
    const std::vector<Cursor> expected = {{2, 7, true}, {2, 8, true}, {2, 9, true}, {2, 8, true}};
    EXPECT_EQ(platform.cursorsAtKeys, expected);
    EXPECT_FALSE(platform.displayCursor().visible) << "hidden as soon as the line is read";
    EXPECT_FALSE(console.screen().cursor().visible);
    EXPECT_EQ(platform.display(), console.screen().cells());

    platform.cursorsAtKeys.clear();
    platform.type("k");
    EXPECT_EQ(console.pollKey(), "k");
    // at() throws if no key was noted, so the check cannot pass by reading an empty list.
    EXPECT_FALSE(platform.cursorsAtKeys.at(0).visible);
}

// ---------------------------------------------------------------------------------------------------
// The break mark

TEST(BreakMark, PrintingATextOrANumberOrTakingAKeyEndsTheProgramAndEmptiesTheQueue) {
    // The operations that act on the mark. Each has to do so before its own effect, which for
    // inputLine includes printing the prompt.
    const std::vector<std::pair<const char*, std::function<void(Console&)>>> acting = {
        {"printText", [](Console& c) { c.printText("x"); }},
        {"printNumber", [](Console& c) { c.printNumber(1.0f); }},
        {"pollKey", [](Console& c) { c.pollKey(); }},
        {"inputLine", [](Console& c) { c.inputLine(">"); }},
    };
    for (const auto& [name, operation] : acting) {
        SCOPED_TRACE(name);
        HeadlessPlatform platform;
        platform.stopAfter(10);
        Console console(platform);
        console.setTextMode40();
        console.printText("before");
        // The line is complete with its Enter, so an inputLine that overlooked the mark would
        // return normally and fail the check below instead of waiting.
        platform.type("abc\r");
        platform.pressBreak();
        EXPECT_THROW(operation(console), ProgramEnd);
        EXPECT_EQ(platform.keysLeft(), 0u);
        EXPECT_EQ(rowText(console.screen().cells(), 1), "before") << "nothing printed after the mark";
        EXPECT_EQ(platform.display(), console.screen().cells()) << "the display is up to date at the end";
    }
}

TEST(BreakMark, OtherOperationsAndAnEmptyPollLeaveItForLater) {
    // Operations that must leave the mark set. A poll belongs here only while no key is ready.
    const std::vector<std::pair<const char*, std::function<void(Console&)>>> ignoring = {
        {"newLine", [](Console& c) { c.newLine(); }},
        {"setColour", [](Console& c) { c.setColour(3); }},
        {"moveCursor", [](Console& c) { c.moveCursor(2, 2); }},
        {"clearScreen", [](Console& c) { c.clearScreen(); }},
        {"empty pollKey", [](Console& c) { EXPECT_EQ(c.pollKey(), ""); }},
    };
    for (const auto& [name, operation] : ignoring) {
        SCOPED_TRACE(name);
        HeadlessPlatform platform;
        platform.stopAfter(10);
        Console console(platform);
        console.setTextMode40();
        // Nothing below waits, so the clock stays at 0 and this key is not yet pressed when the
        // poll looks for one.
        platform.type("k", 5.0);
        platform.pressBreak();
        EXPECT_NO_THROW(operation(console));
        EXPECT_EQ(platform.keysLeft(), 1u);
        EXPECT_THROW(console.printText("x"), ProgramEnd) << "the mark is still set";
        EXPECT_EQ(platform.keysLeft(), 1u) << "a key not pressed yet is not in the queue";
    }
}

TEST_F(ConsoleTest, ABreakCountsFromTheMomentItIsPressed) {
    platform.pressBreak(1.0);
    platform.type("k", 2.0);
    // The break is scripted but its moment has not come, so this print goes through.
    console.printText("x");
    console.idleUntilKey(); // wakes at the break; nothing acts on it while idle
    EXPECT_NEAR(platform.elapsedSeconds(), 1.0, 1e-9);
    console.idleUntilKey(); // an old mark does not end a wait
    EXPECT_NEAR(platform.elapsedSeconds(), 2.0, 1e-9);
    // Both the mark and the k are present by now, and the mark wins: the poll throws instead of
    // giving the key.
    EXPECT_THROW(console.pollKey(), ProgramEnd);
}

// ---------------------------------------------------------------------------------------------------
// The clock and the date

// The tick count of a time of day.
std::int64_t tickAt(double seconds) {
    // A tick that has only begun does not count: 0.1 seconds is about 1.8 ticks and gives 1.
    return static_cast<std::int64_t>(std::floor(seconds / TickSeconds));
}

TEST(ClockSeconds, IsTheWholeTicksSinceMidnightTimesTheTickLength) {
    // From midnight to the end of the day. The last start leaves two seconds, more than the 1.2
    // used here, so the clock does not fall back on the way.
    for (double start : {0.0, 10.0, 36000.0, 86398.0}) {
        SCOPED_TRACE(start);
        HeadlessPlatform platform(start);
        Console console(platform);
        float previous = console.clockSeconds();
        int steps = 0;
        for (int i = 1; i <= 120; ++i) { // 1.2 seconds in steps of 10 ms
            // The key serves as an alarm: waiting for it moves the clock to exactly this moment.
            // It is then taken out, or the next wait would end at once.
            platform.type("k", i * 0.01);
            console.idleUntilKey();
            ASSERT_EQ(console.pollKey(), "k");
            const float reading = console.clockSeconds();
            // Compared exactly, so the product is formed in double and rounded to float once, in
            // the same order as the expected reading of the console.
            EXPECT_EQ(reading,
                      static_cast<float>(static_cast<double>(tickAt(start + i * 0.01)) * TickSeconds))
                << "at " << i * 0.01;
            const double ticksApart = (reading - previous) / TickSeconds;
            // Late in the day neighbouring floats are 1/128 second apart, so the difference of two
            // rounded readings can be off by about 0.14 ticks. Below 100 seconds the rounding is
            // far smaller.
            EXPECT_NEAR(ticksApart, std::round(ticksApart), start < 100 ? 1e-4 : 0.15);
            EXPECT_LE(std::round(ticksApart), 1.0) << "10 ms never makes two ticks";
            // The comparison adds 1 for a changed reading and 0 otherwise.
            steps += reading != previous;
            previous = reading;
        }
        EXPECT_GE(steps, 21); // 1.2 s is 21.8 ticks
        EXPECT_LE(steps, 22);
    }
}

TEST(ClockSeconds, FallsBackToZeroAtMidnight) {
    // 0.05 seconds before midnight is less than one tick, so the clock already stands at the day's
    // last tick.
    HeadlessPlatform platform(86399.95);
    Console console(platform);
    EXPECT_EQ(console.clockSeconds(), static_cast<float>((TicksPerDay - 1) * TickSeconds)) << "the last tick";
    // Leads to 0.05 seconds after midnight, still within the first tick, so the reading is exactly
    // zero.
    platform.type("k", 0.1);
    console.idleUntilKey();
    EXPECT_EQ(console.clockSeconds(), 0.0f);
}

TEST(TodayDate, IsMonthDayYearWithLeadingZeros) {
    struct Case {
        CalendarDate date;
        const char* text;
    };
    // The year is filled up to four digits as well, which keeps the text ten characters long and
    // the year at its end.
    const Case cases[] = {{{2003, 3, 5}, "03-05-2003"},
                          {{1999, 12, 31}, "12-31-1999"},
                          {{2010, 1, 9}, "01-09-2010"},
                          {{987, 10, 10}, "10-10-0987"}};
    for (const Case& c : cases) {
        HeadlessPlatform platform(36000.0, c.date);
        Console console(platform);
        const Text date = console.todayDate();
        EXPECT_EQ(date, c.text);
        // Skipping six characters passes the month, the day and both dashes.
        EXPECT_EQ(rightText(date, 4), leftText(c.text + 6, 4)) << "the year";
    }
    HeadlessPlatform platform;
    Console console(platform);
    // A platform built without a date reports the year 2003.
    EXPECT_EQ(numberValue(rightText(console.todayDate(), 4)), 2003.0f);
}

// ---------------------------------------------------------------------------------------------------
// Random numbers

std::vector<float> sequence(float seed, int count = 50) {
    // Each call starts with a new console, so equal sequences can only come from equal seeds.
    HeadlessPlatform platform;
    Console console(platform);
    console.seedRandom(seed);
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(console.randomUnit());
    return values;
}

TEST(RandomUnit, TheSeedIsTheBitPatternOfTheFloat) {
    EXPECT_EQ(sequence(1234.0f), sequence(1234.0f));
    // Rounding the double quotient to float gives the same bits as the literal, so how the seed
    // was computed does not matter.
    EXPECT_EQ(sequence(0.1f), sequence(static_cast<float>(1.0 / 10.0)));
    EXPECT_NE(sequence(1.0f), sequence(2.0f));
    EXPECT_NE(sequence(1.0f), sequence(std::nextafter(1.0f, 2.0f))) << "the next float is another seed";
    EXPECT_NE(sequence(0.0f), sequence(-0.0f)) << "equal values, different bits";

    HeadlessPlatform platform;
    Console console(platform);
    console.seedRandom(1234.0f);
    const float first = console.randomUnit();
    // Moves the generator on, so that seeding again has something to undo.
    console.randomUnit();
    console.seedRandom(1234.0f);
    EXPECT_EQ(console.randomUnit(), first) << "seeding restarts the sequence";
}

TEST(RandomUnit, StaysInZeroToOneAndSpreadsEvenly) {
    for (float seed : {0.0f, 1.0f, 1234.0f, 36000.0f, 86399.97f}) {
        SCOPED_TRACE(seed);
        int bins[10] = {};
        for (float value : sequence(seed, 20000)) {
            ASSERT_GE(value, 0.0f);
            ASSERT_LT(value, 1.0f);
            // The two assertions above keep the index within 0 to 9, and they stop the test before
            // a bad value could write outside the array.
            ++bins[static_cast<int>(value * 10)];
        }
        // 20000 values over ten bins are 2000 each on average, and 300 either way is about seven
        // standard deviations. The seeds are fixed, so the outcome is the same on each run.
        for (int bin : bins) {
            EXPECT_GT(bin, 1700);
            EXPECT_LT(bin, 2300);
        }
    }
}

TEST(RandomUnit, IsNeverOneEvenWhenTheTop31BitsAreAllOnes) {
    // Seeds whose next state is 0xFFFFFFFF and 0xFFFFFFFE: the fraction is 1 - 2^-31, nearest to 1.0f.
    for (std::uint32_t bits : {0x26f5b720u, 0x28155e5bu}) {
        Random random;
        // The cast keeps the bits as they are; converting the integer to float would give a
        // different seed.
        random.seed(std::bit_cast<float>(bits));
        const float value = random.unit();
        // Checked after the draw, which moves the state on. The shift drops the lowest bit, so
        // both top states give the same 31 ones.
        EXPECT_EQ(random.state() >> 1, 0x7fffffffu) << "the seed no longer reaches the top state";
        EXPECT_LT(value, 1.0f);
        // A float has 24 significant bits, so 1 - 2^-31 would round up to 1. The result has to be
        // the greatest float below it, 1 - 2^-24.
        EXPECT_EQ(value, std::nextafter(1.0f, 0.0f));

        HeadlessPlatform platform;
        Console console(platform);
        console.seedRandom(std::bit_cast<float>(bits));
        // The console must give the same number as the generator used directly.
        EXPECT_EQ(console.randomUnit(), value);
    }
}

// ---------------------------------------------------------------------------------------------------
// Waiting without spinning

class IdleTest : public ConsoleTest {
  protected:
    // The virtual time of day, in seconds.
    double now() const { return 36000.0 + platform.elapsedSeconds(); }
};

TEST_F(IdleTest, IdleUntilElapsedStopsAtTheFirstTickThatEndsTheWait) {
    // Lengths of zero, under a tick, around a tick and many ticks. The clock runs on between them,
    // so each wait starts where the previous one ended.
    for (float length : {0.0f, 0.01f, 0.05f, 0.0549f, 0.055f, 0.1f, 0.11f, 0.5f, 1.0f, 3.0f}) {
        SCOPED_TRACE(length);
        const float start = console.clockSeconds();
        const double before = now();
        console.idleUntilElapsed(start, length);
        const float reading = console.clockSeconds();
        const std::int64_t tick = tickAt(now());
        EXPECT_GE(reading - start, length);
        // A wait of length zero is over before it starts; with no sleep there is no earlier tick
        // to compare with.
        if (now() > before) {
            // The reading one tick before waking, rounded as the clock rounds it. It must still
            // have been too early: for 0.1 seconds one tick of about 0.055 is too short and two
            // are enough.
            const float oneTickEarlier = static_cast<float>(static_cast<double>(tick - 1) * TickSeconds);
            EXPECT_LT(oneTickEarlier - start, length) << "slept a tick too long";
            EXPECT_LT(now() - static_cast<double>(tick) * TickSeconds, 1.5e-6) << "woke late inside the tick";
        }
    }
}

TEST_F(IdleTest, IdleUntilElapsedReturnsAtOnceWhenTheTimeIsUp) {
    // Twice the length has already passed when the wait is asked for, so the virtual clock must
    // not move.
    const float start = console.clockSeconds() - 0.2f;
    console.idleUntilElapsed(start, 0.1f);
    EXPECT_EQ(platform.elapsedSeconds(), 0.0);
}

TEST_F(IdleTest, AKeyEndsTheWaitEarlyAndStaysQueued) {
    platform.type("k", 0.02);
    console.idleUntilElapsed(console.clockSeconds(), 1.0f);
    EXPECT_NEAR(platform.elapsedSeconds(), 0.02, 1e-6);
    EXPECT_EQ(console.pollKey(), "k");

    // Key times count from the start of the script, not from now, so this wait lasts 2.48 seconds.
    platform.type("m", 2.5);
    console.idleUntilKey();
    EXPECT_NEAR(platform.elapsedSeconds(), 2.5, 1e-6);
    EXPECT_EQ(console.pollKey(), "m");
}

TEST(Idle, MidnightEndsTheWait) {
    HeadlessPlatform platform(86399.9);
    Console console(platform);
    // After midnight the reading drops to 0, so the time since the start turns negative and would
    // not reach 5 seconds. The wait has to end at the drop itself.
    console.idleUntilElapsed(console.clockSeconds(), 5.0f);
    EXPECT_EQ(console.clockSeconds(), 0.0f);
    EXPECT_NEAR(platform.elapsedSeconds(), 0.1, 1e-6);
}

TEST_F(IdleTest, WaitsBeyondTheScriptEnd) {
    // Without a scripted key the wait has no end, and the platform reports this instead of
    // hanging.
    EXPECT_THROW(console.idleUntilKey(), ScriptEnded) << "no key will ever come";
    platform.type("k", 700.0); // after stopAfter(600)
    EXPECT_THROW(console.idleUntilKey(), ScriptEnded);
    EXPECT_THROW(console.idleUntilElapsed(console.clockSeconds(), 700.0f), ScriptEnded);
}

TEST_F(IdleTest, TheDisplayIsUpToDateBeforeEveryWait) {
    console.printText("drawn");
    console.idleUntilElapsed(console.clockSeconds(), 0.1f);
    // No poll came between the print and the wait, so it is the wait itself that updates the
    // display.
    EXPECT_EQ(platform.display(), console.screen().cells());
    console.moveCursor(5, 5);
    console.printNumber(7.0f);
    platform.type("k", 1.0);
    console.idleUntilKey();
    EXPECT_EQ(platform.display(), console.screen().cells());
}

TEST_F(IdleTest, LoopsThatNeverWaitAreCaught) {
    // Virtual time stands still while a program only polls, so such a loop would not end by
    // itself; the platform breaks it off with an exception. The macro takes a whole statement, so
    // the endless loop can stand inside it.
    EXPECT_THROW(for (;;) console.pollKey(), std::logic_error);
    EXPECT_THROW(for (;;) console.clockSeconds(), std::logic_error);
}

TEST_F(IdleTest, ALoopThatIdlesBetweenPollsRunsForAsLongAsTheScript) {
    platform.type("q", 300.0);
    int polls = 0;
    for (;;) {
        ++polls;
        if (!console.pollKey().empty()) break;
        // A wait of 0.1 seconds lasts two ticks, about 0.11 seconds, so 300 seconds take some 2730
        // polls. The key cuts the last wait short, which is why the elapsed time is exact.
        console.idleUntilElapsed(console.clockSeconds(), 0.1f);
    }
    EXPECT_NEAR(platform.elapsedSeconds(), 300.0, 1e-6);
    EXPECT_GT(polls, 2700); // one poll per two clock ticks
}

} // namespace
} // namespace zigzo::testing
