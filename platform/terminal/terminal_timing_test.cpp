// The terminal's timing rules as tables of moments: the settle of a storm of resizes, the game's
// clock held at the too-small notice, the deadline of a lone ESC, and the wake-ups they ask for. The
// pseudo-terminal test shows the platform acting on them.

#include "platform/terminal/terminal_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace zigzo {
namespace {

// One moment of a resize script: 'W' a resize comes; '+' a look at the signals finds a redraw due,
// '-' one that finds none.
struct ResizeStep {
    // Absolute time, rising within a script, because one timer carries its state from step to
    // step.
    std::int64_t ms;
    // The loop tests only for 'W' and '+', so any other character would count as a look that
    // expects nothing due.
    char what;
};

// Replays each script on one timer. In the 39 ms case the resize at 39 falls inside the 40 ms
// window of the one at 0, so it waits until 39 + 40 = 79; a resize at 40 is just outside and is
// due at once. When nobody looks between resizes, the at-once mark left by the first survives the
// later ones, so the look at 25 succeeds and takes them all together.
TEST(TerminalTiming, AStormOfResizesIsRedrawnAtItsStartAndOnceSettled) {
    const struct {
        const char* name;
        std::vector<ResizeStep> steps;
    } cases[] = {
        {"nothing waits before any resize", {{0, '-'}, {1000, '-'}}},
        {"the first resize, at any time, at once", {{5, 'W'}, {5, '+'}, {6, '-'}, {100, '-'}}},
        {"a lone resize: one redraw", {{1000, 'W'}, {1000, '+'}, {1039, '-'}, {1040, '-'}, {5000, '-'}}},
        {"a storm: its first at once, the rest once none came for 40 ms",
         {{0, 'W'},
          {0, '+'},
          {10, 'W'},
          {10, '-'},
          {20, 'W'},
          {30, 'W'},
          {40, '-'},
          {69, '-'},
          {70, '+'},
          {71, '-'},
          {500, '-'}}},
        {"39 ms after the last: the same storm",
         {{0, 'W'}, {0, '+'}, {39, 'W'}, {39, '-'}, {78, '-'}, {79, '+'}}},
        {"40 ms after the last: a new storm's first, at once",
         {{0, 'W'}, {0, '+'}, {40, 'W'}, {40, '+'}, {80, '-'}}},
        {"a storm that steadily goes on waits until it stops",
         {{0, 'W'},
          {0, '+'},
          {30, 'W'},
          {60, 'W'},
          {90, 'W'},
          {120, 'W'},
          {121, '-'},
          {159, '-'},
          {160, '+'}}},
        {"the first of a storm goes at the next look, however many followed it",
         {{0, 'W'}, {10, 'W'}, {20, 'W'}, {25, '+'}, {26, '-'}, {60, '-'}, {70, '-'}}},
        {"a storm looked at only once it settled: one redraw",
         {{0, 'W'}, {0, '+'}, {10, 'W'}, {20, 'W'}, {300, '+'}, {301, '-'}}},
        {"a quiet spell after a storm: the next is at once again",
         {{0, 'W'}, {0, '+'}, {20, 'W'}, {60, '+'}, {100, 'W'}, {100, '+'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh timer for each case, so the first resize of a script has no earlier one to be
        // measured against.
        TerminalTiming timing;
        for (const ResizeStep& step : c.steps) {
            if (step.what == 'W') {
                timing.resizeCame(step.ms);
                EXPECT_TRUE(timing.resizePending()) << "at " << step.ms;
            } else {
                // A look that succeeds also consumes the resize, which is why a '+' is followed by
                // '-' until another 'W' comes.
                EXPECT_EQ(timing.takeResize(step.ms), step.what == '+') << "at " << step.ms;
            }
        }
    }
}

// Checks both sides of the deadline, which is inclusive: with the last byte at 1060, 1159 is 99 ms
// later and not due, while 1160 is exactly 100 ms later and due.
TEST(TerminalTiming, ALoneEscIsTheEscKeyOnceNoByteCameFor100Ms) {
    const struct {
        const char* name;
        std::vector<std::int64_t> bytesAt;
        std::int64_t now;
        bool due;
    } cases[] = {
        {"at once: the rest of a sequence may be on its way", {1000}, 1000, false},
        {"99 ms later", {1000}, 1099, false},
        {"100 ms later: settled", {1000}, 1100, true},
        {"long after", {1000}, 60'000, true},
        {"a later byte starts the wait again", {1000, 1060}, 1159, false},
        {"100 ms after the later byte", {1000, 1060}, 1160, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalTiming timing;
        // Each call replaces the time before it, so only the last entry decides the result.
        for (std::int64_t ms : c.bytesAt)
            timing.bytesCame(ms);
        EXPECT_EQ(timing.escapeDue(c.now), c.due);
    }
    // The moments in the table are written out for a delay of 100 ms, so a changed constant shows
    // up here by name as well as in the cases.
    EXPECT_EQ(TerminalTiming::EscapeDelayMs, 100);
}

// One moment of the notice's script: it is told shown or not, then the time held is read.
struct NoticeStep {
    std::int64_t ms;
    std::optional<bool> shown; // nothing: only a reading
    std::int64_t heldMs;       // what heldMs reads then
};

TEST(TerminalTiming, TheClockStandsStillWhileTheNoticeIsUp) {
    const struct {
        const char* name;
        std::vector<NoticeStep> steps;
    } cases[] = {
        {"never too small: the clock is never held", {{0, false, 0}, {5000, std::nullopt, 0}}},
        {"held for as long as the notice is up, so far",
         {{1000, true, 0}, {1001, std::nullopt, 1}, {1400, std::nullopt, 400}}},
        {"once the terminal fits, held by that much for good",
         {{1000, true, 0}, {1400, false, 400}, {1500, std::nullopt, 400}, {90'000, std::nullopt, 400}}},
        {"a resize to another size too small does not start the spell again",
         {{1000, true, 0}, {1200, true, 200}, {1500, std::nullopt, 500}, {1600, false, 600}}},
        {"a resize between sizes that fit changes nothing", {{1000, false, 0}, {1200, false, 0}}},
        {"the spells add up",
         {{1000, true, 0},
          {1400, false, 400},
          {2000, true, 400},
          {2100, std::nullopt, 500},
          {2300, false, 700},
          {3000, std::nullopt, 700}}},
        {"taken over at the notice: held from the start", {{0, true, 0}, {250, std::nullopt, 250}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalTiming timing;
        for (const NoticeStep& step : c.steps) {
            if (step.shown) {
                timing.noticeShown(*step.shown, step.ms);
                EXPECT_EQ(timing.atNotice(), *step.shown) << "at " << step.ms;
            }
            EXPECT_EQ(timing.heldMs(step.ms), step.heldMs) << "at " << step.ms;
            // The platform reads no clock for the held time while clockHeld() is false: no reading,
            // now or an hour on, may then be anything but 0.
            if (!timing.clockHeld()) {
                EXPECT_EQ(timing.heldMs(step.ms + 3'600'000), 0) << "at " << step.ms;
            }
            if (timing.atNotice()) {
                EXPECT_TRUE(timing.clockHeld()) << "at " << step.ms;
            }
        }
    }
}

// Checks the time left until the nearest deadline. With a byte at 1000 and the last resize at
// 1080, the ESC is due at 1100 and the storm at 1120, so at 1095 the answer is 5, not 25.
TEST(TerminalTiming, AWaitWakesWhenAnEscOrAStormIsSettled) {
    const struct {
        const char* name;
        std::vector<std::int64_t> bytesAt;
        std::vector<std::int64_t> resizesAt; // the first of them taken at once, as the platform does
        bool escapePending;                  // the decoder holds a lone ESC (or half a character)
        std::int64_t now;
        // A negative value is a deadline already passed, as 1000 + 100 - 1150 = -50; no value
        // means there is no deadline at all.
        std::optional<std::int64_t> wakeIn;
    } cases[] = {
        {"nothing waits", {}, {}, false, 1000, std::nullopt},
        {"bytes came but the decoder holds nothing", {1000}, {}, false, 1010, std::nullopt},
        {"a lone ESC: at its deadline", {1000}, {}, true, 1030, 70},
        {"a lone ESC past its deadline: at once", {1000}, {}, true, 1150, -50},
        {"a lone resize, taken: nothing waits", {}, {1000}, false, 1010, std::nullopt},
        {"a storm: when it settles", {}, {1000, 1010, 1020}, false, 1030, 30},
        {"both: the sooner, the storm", {1000}, {1000, 1020}, true, 1030, 30},
        {"both: the sooner, the ESC", {1000}, {1060, 1080}, true, 1095, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalTiming timing;
        for (std::int64_t ms : c.bytesAt)
            timing.bytesCame(ms);
        for (size_t i = 0; i < c.resizesAt.size(); ++i) {
            timing.resizeCame(c.resizesAt[i]);
            if (i == 0) {
                // Taking the first resize clears the waiting mark, so a lone one leaves no
                // deadline. Those after it come less than 40 ms apart and set the mark again,
                // leaving the settle time to wait for.
                ASSERT_TRUE(timing.takeResize(c.resizesAt[i]));
            }
        }
        EXPECT_EQ(timing.wakeInMs(c.escapePending, c.now), c.wakeIn);
    }
}

} // namespace
} // namespace zigzo
