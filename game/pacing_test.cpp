/*
 * Checks the length of a tick and the choice of its key against a scripted platform with virtual
 * time. The WaitTick cases queue keys at set moments and measure how long waitTick takes, the
 * FilterKey case runs a table through the key rule, and Midnight starts the clock just before it
 * wraps.
 */
#include "game/pacing.h"

#include "testing/game_fixture.h"

#include <cmath>

namespace zigzo::testing {
namespace {

// A wait that begins on a clock step ends on the second step after it, the first at which TickLen
// has passed.
constexpr double TwoSteps = 2 * TickSeconds;

class WaitTick : public GameFixture {
  protected:
    // Runs one wait and gives its length in virtual seconds.
    double timedWait() {
        const double before = platform.elapsedSeconds();
        waitTick(console, g);
        return platform.elapsedSeconds() - before;
    }
};

TEST_F(WaitTick, WithoutKeysEachTickLastsTwoClockSteps) {
    g.Key = "F";
    const double first = timedWait(); // starts somewhere inside a clock step
    // Part of the current clock step is already gone, so this tick may be shorter than two steps
    // but is longer than one.
    EXPECT_GT(first, TickSeconds);
    EXPECT_LE(first, TwoSteps + 1e-6);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(timedWait(), TwoSteps, 2e-6) << "tick " << i;
    EXPECT_EQ(g.Key, "F");
    EXPECT_EQ(g.DirKey, "F");
    // Six ticks have run, the first one and the five in the loop, with at most two sleeps each.
    EXPECT_LE(platform.waits(), 6 * 2) << "a tick should sleep at most until its clock step";
}

TEST_F(WaitTick, TheCurrentDirectionIsSwallowedAndTheTickRunsFull) {
    g.Key = "X";
    // Without this the measured tick could start inside a clock step and come out shorter than
    // TwoSteps.
    waitTick(console, g); // align on a clock step
    platform.type("XXX", platform.elapsedSeconds() + 0.02);
    EXPECT_NEAR(timedWait(), TwoSteps, 2e-6);
    EXPECT_EQ(g.Key, "X");
    EXPECT_EQ(platform.keysLeft(), 0u);
}

TEST_F(WaitTick, ADifferentKeyEndsTheTickAtOnceAndLaterKeysWaitOnePerTick) {
    g.Key = "X";
    waitTick(console, g);
    const double at = platform.elapsedSeconds() + 0.03;
    platform.type("'Z", at);
    // The tick ends when the key arrives, 0.03 s in, not at a clock step.
    EXPECT_NEAR(timedWait(), 0.03, 1e-6);
    EXPECT_EQ(g.DirKey, "X");
    EXPECT_EQ(g.Key, "'");
    EXPECT_EQ(platform.keysLeft(), 1u) << "the second key stays queued for the next tick";

    EXPECT_NEAR(timedWait(), 0.0, 1e-9) << "the queued key differs from the direction: the tick ends at once";
    EXPECT_EQ(g.DirKey, "'");
    EXPECT_EQ(g.Key, "Z");
}

TEST(FilterKey, RefusesReversalsAndKeysThatDoNotSteer) {
    struct Case {
        const char* key;
        const char* dirKey;
        const char* expected;
    };
    // "F" stands for the direction before any steering key, so every steering key is accepted
    // after it.
    const Case cases[] = {
        {"Z", "X", "X"}, {"X", "Z", "Z"}, {"'", "/", "/"}, {"/", "'", "'"}, // reversals
        {"Z", "'", "Z"}, {"X", "/", "X"}, {"'", "Z", "'"}, {"/", "X", "/"}, // turns
        {"Z", "Z", "Z"}, {"Z", "F", "Z"}, {"/", "F", "/"},                  // straight on, first key
        {"z", "X", "X"}, {" ", "'", "'"}, {"F", "F", "F"}, {"q", "F", "F"}, // no steering key
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterKey(c.key, c.dirKey), c.expected) << c.key << " after " << c.dirKey;
    EXPECT_EQ(filterKey(Text{'\0', 72}, "Z"), "Z") << "an arrow key does not steer";
}

class Midnight : public GameFixture {
  protected:
    // 0.05 s before the day's 86400 seconds are full, so the first wait crosses midnight.
    Midnight() : GameFixture(86399.95) {}
};

TEST_F(Midnight, AWaitAcrossMidnightPrintsTheMessageOnceAndRunsAFullTickAfterIt) {
    g.Key = "X";
    // A colour other than red, so that the checks below can see the change.
    console.setColour(14);
    waitTick(console, g);
    EXPECT_EQ(rowText(console.screen().cells(), 2), " Timing Error! Game continues.");
    EXPECT_EQ(cell(2, 2).attribute.foreground, 4);
    EXPECT_EQ(console.screen().attribute().foreground, 4) << "red stays in force for what follows";
    EXPECT_EQ(console.screen().cursor().row, 3);
    // The wait restarted from the reading after midnight: two clock steps from 0.
    EXPECT_NEAR(console.clockSeconds(), TwoSteps, 1e-5);
    EXPECT_EQ(g.Key, "X");

    // Removes the first message, so text on row 2 could only come from the second wait.
    console.clearScreen();
    waitTick(console, g);
    EXPECT_EQ(rowText(console.screen().cells(), 2), "") << "the next tick prints nothing";
}

} // namespace
} // namespace zigzo::testing
