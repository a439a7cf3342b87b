// The real clock: the local time of day and a clock that never jumps.

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zigzo {
namespace {

TEST(Clock, LocalTimeAndMonotonicClock) {
    const LocalNow now = localNow();
    EXPECT_GE(now.secondsSinceMidnight, 0.0);
    EXPECT_LT(now.secondsSinceMidnight, 86401.0);
    EXPECT_GE(now.date.year, 2000);
    EXPECT_GE(now.date.month, 1);
    EXPECT_LE(now.date.month, 12);
    const std::int64_t before = monotonicMs();
    const std::int64_t micros = monotonicUs(); // the same clock, finer
    EXPECT_GE(monotonicMs(), before);
    EXPECT_GE(micros / 1000, before);
    EXPECT_LE(micros / 1000, monotonicMs());
    // A second and a half ago, whatever the time of day now (the day before just after midnight).
    const LocalNow earlier = localNow(1500);
    const LocalNow later = localNow();
    const double apart =
        std::fmod(later.secondsSinceMidnight - earlier.secondsSinceMidnight + 86400.0, 86400.0);
    EXPECT_NEAR(apart, 1.5, 0.25);
}

} // namespace
} // namespace zigzo
