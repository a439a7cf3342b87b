// The PC timer's arithmetic and the wait plan every backend sleeps by.

#include "console/ticks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zigzo {
namespace {

TEST(Ticks, TicksOfTheDay) {
    EXPECT_EQ(ticksOfSeconds(0.0), 0);
    EXPECT_EQ(ticksOfSeconds(TickSeconds * 10.5), 10);
    EXPECT_EQ(ticksOfSeconds(TickSeconds * 18.0 + 1e-6), 18);
    EXPECT_EQ(ticksOfSeconds(86399.999), TicksPerDay - 1);
    EXPECT_EQ(ticksOfSeconds(86400.5), TicksPerDay - 1) << "a leap second stays within the day";
    EXPECT_EQ(ticksOfSeconds(-0.005), 0);
    EXPECT_EQ(ticksOfSeconds(-1e300), 0);
    EXPECT_EQ(ticksOfSeconds(1e300), TicksPerDay - 1);
    EXPECT_EQ(ticksOfSeconds(std::nan("")), 0) << "a broken clock reads as midnight, not as garbage";
    // Just either side of each tick's start, as the division rounds it.
    for (const std::int64_t tick :
         {std::int64_t{1}, std::int64_t{17}, std::int64_t{786520}, TicksPerDay - 1}) {
        const double start = static_cast<double>(tick) * TickSeconds;
        EXPECT_EQ(ticksOfSeconds(std::nextafter(start, 1e9) + 1e-9), tick);
        EXPECT_EQ(ticksOfSeconds(start - 1e-9), tick - 1);
    }
    EXPECT_DOUBLE_EQ(secondsUntilTick(10.0, 1000), 1000 * TickSeconds - 10.0);
    EXPECT_DOUBLE_EQ(secondsUntilTick(86399.0, TicksPerDay), 1.0);
}

// A clock of whole microseconds (the headless one) counts the same ticks, and the first microsecond
// of a tick is where the count turns: a wait that wakes there finds the tick, never the one before.
TEST(Ticks, TheFirstMicrosecondOfATick) {
    for (std::int64_t tick : {std::int64_t{1}, std::int64_t{2}, std::int64_t{100}, std::int64_t{655'390},
                              std::int64_t{1'000'003}, TicksPerDay - 1}) {
        const std::int64_t first = firstMicrosOfTick(tick);
        EXPECT_EQ(ticksOfMicros(first), tick) << tick;
        EXPECT_EQ(ticksOfMicros(first - 1), tick - 1) << tick;
        EXPECT_NEAR(static_cast<double>(first), static_cast<double>(tick) * TickSeconds * 1e6, 1.0) << tick;
    }
    EXPECT_EQ(firstMicrosOfTick(0), 0);
    EXPECT_EQ(firstMicrosOfTick(TicksPerDay), MicrosPerDay) << "a wait past the last tick ends at midnight";
    EXPECT_EQ(ticksOfMicros(MicrosPerDay - 1), TicksPerDay - 1);
    // Every tick of a long stretch of the day, where the rounding of the division might slip.
    for (std::int64_t tick = 655'000; tick < 656'000; ++tick) {
        const std::int64_t first = firstMicrosOfTick(tick);
        ASSERT_EQ(ticksOfMicros(first), tick);
        ASSERT_EQ(ticksOfMicros(first - 1), tick - 1);
    }
}

TEST(Ticks, SleepsLastUntilTheTickIsReached) {
    const struct {
        double now;
        std::int64_t tick;
        std::int64_t ms;
    } cases[] = {
        {0.0, 1, 55}, // 54.93 ms, rounded up
        {TickSeconds * 10, 11, 55},
        {TickSeconds * 10, 10, 1}, // already there: the shortest sleep, never 0
        {TickSeconds * 10, 5, 1},
        {0.0, 2000, 60'000},         // longer waits look at the clock again after a minute
        {86399.5, TicksPerDay, 500}, // midnight
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::int64_t ms = msUntilTick(c.now, c.tick);
        EXPECT_EQ(ms, c.ms) << "case " << i;
        if (ms > 1 && ms < 60'000 && c.tick < TicksPerDay) {
            EXPECT_GE(ticksOfSeconds(c.now + static_cast<double>(ms) / 1000.0), c.tick) << "case " << i;
        }
    }
}

// The one plan of the terminal's, the window's and the page's waits.
TEST(Ticks, AWaitSleepsToTheTickOrTheBackendsWakeUpAndNeverSpins) {
    const double tick = TickSeconds;
    struct Case {
        std::optional<std::int64_t> tick;
        std::int64_t startTick;
        double now; // seconds since midnight
        std::optional<std::int64_t> wakeMs;
        WaitStep expected;
    };
    const Case cases[] = {
        {100, 99, 99 * tick + 0.010, {}, {false, 45}}, // to the tick's first millisecond, rounded up
        {100, 99, 99 * tick + 0.010, 20, {false, 20}}, // the blink edge (or the Esc's end) comes first
        {100, 99, 99.99999 * tick, {}, {false, 1}},    // a hair before: still a millisecond
        {100, 99, 100 * tick, {}, {true, 0}},          // reached
        {100, 99, 250 * tick, {}, {true, 0}},          // passed
        {100, 99, 5 * tick, {}, {true, 0}},            // the clock fell back at midnight
        {100, 99, 5 * tick, 20, {true, 0}},            // ... whatever else is due
        {{}, 0, 1.0, {}, {false, 60'000}},             // a key alone: a minute at most
        {{}, 0, 1.0, 114, {false, 114}},               // the cursor blinks meanwhile
        {{}, 0, 1.0, 0, {false, 1}},                   // a wake-up already due: never 0
        {{}, 0, 1.0, -30, {false, 1}},                 // ... or overdue
        {{}, 0, 1.0, 90'000, {false, 60'000}},
        {100000, 0, 0.0, {}, {false, 60'000}},                       // far ticks: a minute at most
        {TicksPerDay, TicksPerDay - 1, 86'399.990, {}, {false, 10}}, // to midnight
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(planWait(c.tick, c.startTick, c.now, c.wakeMs), c.expected) << "case " << i;
    }
}

} // namespace
} // namespace zigzo
