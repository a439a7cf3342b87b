/*
 * Drives the headless platform the way a program would: a test scripts keys, a break or a stop
 * time, lets waitFor move the virtual clock, and reads back the ticks, the elapsed seconds or the
 * keys. Nothing really sleeps, so waits of seconds cost no time.
 */
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zigzo {
namespace {

// The expected tick by plain division, rounded down: 0.06 s is a little over one tick of about
// 0.055 s, so it gives 1.
std::int64_t tickAt(double seconds) {
    return static_cast<std::int64_t>(std::floor(seconds / TickSeconds));
}

TEST(HeadlessClock, CountsWholeTicksOfTheVirtualTimeOfDay) {
    for (double start : {0.0, 0.06, 36000.0, 86399.99}) {
        HeadlessPlatform platform(start);
        EXPECT_EQ(platform.ticksSinceMidnight(), tickAt(start)) << start;
    }
}

TEST(HeadlessClock, AWaitForATickWakesAtItsFirstMicrosecond) {
    HeadlessPlatform platform(36000.0);
    const std::int64_t first = platform.ticksSinceMidnight();
    for (std::int64_t tick : {first + 1, first + 2, first + 100}) {
        platform.waitFor(tick);
        EXPECT_EQ(platform.ticksSinceMidnight(), tick);
        // A second platform, started a microsecond before the wake time, must still show the
        // previous tick, which proves that the wait did not overshoot. toMicros rounds to the
        // nearest microsecond, so the sum of doubles lands on the one meant.
        HeadlessPlatform earlier(36000.0 + platform.elapsedSeconds() - 1e-6);
        EXPECT_EQ(earlier.ticksSinceMidnight(), tick - 1) << "a microsecond earlier is the tick before";
    }
    const double at = platform.elapsedSeconds();
    platform.waitFor(first); // already passed
    EXPECT_EQ(platform.elapsedSeconds(), at);
}

TEST(HeadlessClock, AWaitPastTheLastTickOfTheDayEndsAtMidnight) {
    HeadlessPlatform platform(86399.9);
    // The clock goes on to 86400 s and is not wound back; the tick is taken modulo the day, so it
    // reads 0 while the elapsed time still grows.
    platform.waitFor(TicksPerDay);
    EXPECT_EQ(platform.ticksSinceMidnight(), 0);
    EXPECT_NEAR(platform.elapsedSeconds(), 0.1, 1e-6);
    platform.waitFor(5); // the next day goes on as usual
    EXPECT_EQ(platform.ticksSinceMidnight(), 5);
}

TEST(HeadlessKeys, QueueInTheOrderPressedAndArriveAtTheirTime) {
    HeadlessPlatform platform;
    platform.type("Zz\r", 1.0);
    platform.press({0, scan::Up}, 0.5); // pressed after the others: queued after them, not before
    EXPECT_EQ(platform.readKey(), std::nullopt);
    // Without a tick only the front key can end this wait. All four keys are due at 1.0 s, since
    // press raises the last one's 0.5 s to the time of the key before it.
    platform.waitFor(std::nullopt);
    EXPECT_NEAR(platform.elapsedSeconds(), 1.0, 1e-9);
    EXPECT_EQ(platform.readKey(), (KeyPress{'Z', 44}));
    EXPECT_EQ(platform.readKey(), (KeyPress{'z', 44}));
    EXPECT_EQ(platform.readKey(), (KeyPress{13, scan::Enter}));
    EXPECT_EQ(platform.readKey(), (KeyPress{0, scan::Up}));
    EXPECT_EQ(platform.readKey(), std::nullopt);
    EXPECT_EQ(platform.keysLeft(), 0u);
}

TEST(HeadlessKeys, AWaitingKeyEndsAWaitAtOnce) {
    HeadlessPlatform platform;
    platform.type("k");
    platform.waitFor(platform.ticksSinceMidnight() + 10);
    EXPECT_EQ(platform.elapsedSeconds(), 0.0);
    platform.type("m", 0.2);
    platform.readKey();
    platform.waitFor(platform.ticksSinceMidnight() + 100);
    EXPECT_NEAR(platform.elapsedSeconds(), 0.2, 1e-9);
}

TEST(HeadlessBreak, IsMarkedFromItsTimeOnAndWakesAWaitOnlyThen) {
    HeadlessPlatform platform;
    platform.pressBreak(1.0);
    EXPECT_FALSE(platform.breakPressed());
    platform.waitFor(std::nullopt);
    EXPECT_NEAR(platform.elapsedSeconds(), 1.0, 1e-9);
    EXPECT_TRUE(platform.breakPressed());

    const std::int64_t tick = platform.ticksSinceMidnight() + 3;
    platform.waitFor(tick);
    EXPECT_EQ(platform.ticksSinceMidnight(), tick) << "an old mark does not end a wait";
    EXPECT_TRUE(platform.breakPressed());
    // With no key, no tick and the break already past, nothing is left to wake the wait.
    EXPECT_THROW(platform.waitFor(std::nullopt), ScriptEnded);
}

TEST(HeadlessScript, WaitsThatCannotEndOrPassTheStopThrowScriptEnded) {
    HeadlessPlatform platform;
    platform.stopAfter(2.0);
    EXPECT_THROW(platform.waitFor(std::nullopt), ScriptEnded);
    EXPECT_THROW(platform.waitFor(platform.ticksSinceMidnight() + 40), ScriptEnded); // 2.2 s
    // A wait that throws does so before it moves the clock.
    EXPECT_EQ(platform.elapsedSeconds(), 0.0);
    platform.waitFor(platform.ticksSinceMidnight() + 36); // 1.98 s at most
    platform.type("k", 3.0);
    EXPECT_THROW(platform.waitFor(std::nullopt), ScriptEnded);
}

TEST(HeadlessScript, LoopsThatNeverSleepOrNeverTakeTheirKeyAreCaught) {
    HeadlessPlatform polling;
    EXPECT_THROW(for (;;) polling.readKey(), std::logic_error);

    HeadlessPlatform waiting;
    waiting.type("k");
    EXPECT_THROW(for (;;) waiting.waitFor(std::nullopt), std::logic_error);

    // The tick is already reached, so each wait returns without moving the clock and counts as
    // stalled; after a million in a row the next one throws.
    HeadlessPlatform pastTick;
    const std::int64_t now = pastTick.ticksSinceMidnight();
    EXPECT_THROW(for (;;) pastTick.waitFor(now), std::logic_error);
}

TEST(HeadlessDisplay, ShowsWhatWasPresentedLast) {
    HeadlessPlatform platform;
    Grid cells{};
    cells[cellIndex(25, 40)] = Cell{'x', {4, 0, true}};
    platform.present(cells, Cursor{3, 4, true});
    EXPECT_EQ(platform.display(), cells);
    EXPECT_EQ(platform.displayCursor(), (Cursor{3, 4, true}));
    EXPECT_EQ(platform.presents(), 1);
    EXPECT_EQ(platform.today().year, 2003);
    EXPECT_EQ(platform.today().month, 3);
    EXPECT_EQ(platform.today().day, 5);
}

} // namespace
} // namespace zigzo
