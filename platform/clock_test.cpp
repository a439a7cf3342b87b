// The real clock's arithmetic: ticks of the day and how long to sleep for one.

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zigzo {
namespace {

TEST(Clock, TicksOfTheDay) {
    EXPECT_EQ(ticksOfSeconds(0.0), 0);
    EXPECT_EQ(ticksOfSeconds(TickSeconds * 10.5), 10);
    EXPECT_EQ(ticksOfSeconds(86400.5), TicksPerDay - 1) << "a leap second stays within the day";
    EXPECT_DOUBLE_EQ(secondsUntilTick(10.0, 1000), 1000 * TickSeconds - 10.0);
    EXPECT_DOUBLE_EQ(secondsUntilTick(86399.0, TicksPerDay), 1.0);
}

TEST(Clock, SleepsLastUntilTheTickIsReached) {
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

TEST(Clock, LocalTimeAndMonotonicClock) {
    const LocalNow now = localNow();
    EXPECT_GE(now.secondsSinceMidnight, 0.0);
    EXPECT_LT(now.secondsSinceMidnight, 86401.0);
    EXPECT_GE(now.date.year, 2000);
    EXPECT_GE(now.date.month, 1);
    EXPECT_LE(now.date.month, 12);
    const std::int64_t before = monotonicMs();
    EXPECT_GE(monotonicMs(), before);
    // A second and a half ago, whatever the time of day now (the day before just after midnight).
    const LocalNow earlier = localNow(1500);
    const LocalNow later = localNow();
    const double apart =
        std::fmod(later.secondsSinceMidnight - earlier.secondsSinceMidnight + 86400.0, 86400.0);
    EXPECT_NEAR(apart, 1.5, 0.25);
}

} // namespace
} // namespace zigzo
