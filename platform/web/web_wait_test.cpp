#include "platform/web/web_wait.h"

#include "console/platform.h"

#include <gtest/gtest.h>

namespace zigzo::web {
namespace {

TEST(WebWait, SleepsToTheTickOrTheBlinkEdgeAndNeverSpins) {
    const double tickMs = TickSeconds * 1000.0;
    struct Case {
        std::optional<std::int64_t> tick;
        std::int64_t startTick;
        double nowMs;
        std::optional<std::int64_t> blinkMs;
        WaitStep expected;
    };
    const Case cases[] = {
        {100, 99, 99 * tickMs + 10.0, {}, {false, 45}}, // to the tick's first millisecond, rounded up
        {100, 99, 99 * tickMs + 10.0, 20, {false, 20}}, // the blink edge comes first
        {100, 99, 99.99999 * tickMs, {}, {false, 1}},   // a hair before: still a millisecond
        {100, 99, 100 * tickMs, {}, {true, 0}},         // reached
        {100, 99, 250 * tickMs, {}, {true, 0}},         // passed
        {100, 99, 5 * tickMs, {}, {true, 0}},           // the clock fell back at midnight
        {{}, 0, 1000.0, {}, {false, 60'000}},           // a key alone: a minute at most
        {{}, 0, 1000.0, 114, {false, 114}},             // the cursor blinks meanwhile
        {{}, 0, 1000.0, 0, {false, 1}},                 // an edge already due: never 0
        {100000, 0, 0.0, {}, {false, 60'000}},          // far ticks: a minute at most
        {TicksPerDay, TicksPerDay - 1, 86'399'990.0, {}, {false, 10}}, // to midnight
    };
    int i = 0;
    for (const Case& c : cases) {
        const WaitStep got = planWait(c.tick, c.startTick, c.nowMs, c.blinkMs);
        EXPECT_EQ(got.done, c.expected.done) << "case " << i;
        EXPECT_EQ(got.sleepMs, c.expected.sleepMs) << "case " << i;
        ++i;
    }
    EXPECT_EQ(ticksOfMs(0.0), 0);
    EXPECT_EQ(ticksOfMs(tickMs * 18.0 + 0.001), 18);
    EXPECT_EQ(ticksOfMs(86'399'999.0), TicksPerDay - 1);
    EXPECT_EQ(ticksOfMs(-5.0), 0);
}

} // namespace
} // namespace zigzo::web
