// The real clock: the local time of day and a clock that never jumps.

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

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

// The local time is the C library's own, second by second, across the changes of summer time, local
// midnight, a zone half an hour off, an offset with seconds and a leap second of a zone that counts
// them; forwards and back.
TEST(Clock, LocalTimeIsTheLibrarysEverySecond) {
    struct Case {
        const char* zone;
        std::int64_t around; // UTC seconds
    };
    const Case cases[] = {
        {"Europe/Berlin", 1774746000},    // 2026-03-29 01:00 UTC: 02:00 becomes 03:00
        {"Europe/Berlin", 1792890000},    // 2026-10-25 01:00 UTC: 03:00 becomes 02:00
        {"Europe/Berlin", 1782856800},    // 2026-06-30 22:00 UTC: local midnight
        {"America/St_Johns", 1772947800}, // 2026-03-08 05:30 UTC: -3:30 becomes -2:30
        {"America/St_Johns", 1793507400}, // 2026-11-01 04:30 UTC: and back
        {"Asia/Kolkata", 1786732200},     // 2026-08-14 18:30 UTC: local midnight at +5:30
        {"XYZ+0:00:30", 1767312030},      // 2026-01-02 00:00:30 UTC: local midnight 30 s behind
        {"right/UTC", 1483228826},        // 2016-12-31 23:59:60, the leap second
    };
    const char* const was = std::getenv("TZ");
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    for (const Case& c : cases) {
        const std::string zone = c.zone;
        if (zone.find('/') != std::string::npos && !std::ifstream("/usr/share/zoneinfo/" + zone)) continue;
        setenv("TZ", c.zone, 1);
        tzset();
        for (const int direction : {1, -1}) {
            for (std::int64_t i = -150; i <= 150; ++i) {
                const std::int64_t t = c.around + direction * i;
                const auto at = static_cast<time_t>(t);
                std::tm fields{};
                ASSERT_NE(localtime_r(&at, &fields), nullptr);
                const LocalNow local = localTimeAt(t, 250'000'000);
                SCOPED_TRACE(zone + " at " + std::to_string(t));
                EXPECT_EQ(local.secondsSinceMidnight,
                          fields.tm_hour * 3600.0 + fields.tm_min * 60.0 + fields.tm_sec + 0.25);
                EXPECT_EQ(local.date.year, fields.tm_year + 1900);
                EXPECT_EQ(local.date.month, fields.tm_mon + 1);
                EXPECT_EQ(local.date.day, fields.tm_mday);
            }
        }
    }
    if (saved) {
        setenv("TZ", saved->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

} // namespace
} // namespace zigzo
