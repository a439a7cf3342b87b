// The idle limit over a clock of the test's own: it ends at the limit counted from the last key,
// across midnight, and a clock set back starts the count again instead of ending at once.

#include "platform/idle_quit.h"

#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <optional>

namespace zigzo {
namespace {

// A clock that moves only in waits, to the tick asked for (falling back at midnight), with one
// jump of its own at a set tick, and keys at set ticks.
class FakeClock : public Platform {
  public:
    std::int64_t now = 0;
    std::optional<std::int64_t> jumpAt, jumpTo;
    std::optional<std::int64_t> keyAt;

    void present(const Grid&, const Cursor&) override {}
    std::optional<KeyPress> readKey() override {
        if (keyAt && now >= *keyAt) {
            keyAt.reset();
            return KeyPress{'x', 45};
        }
        return std::nullopt;
    }
    bool breakPressed() override { return false; }
    std::int64_t ticksSinceMidnight() override { return now; }
    CalendarDate today() override { return {}; }
    void waitFor(std::optional<std::int64_t> tick) override {
        std::int64_t until = tick ? *tick : now + 1000000;
        if (keyAt && *keyAt > now) until = std::min(until, *keyAt);
        if (jumpAt && *jumpAt > now && *jumpAt <= until) {
            now = *jumpTo;
            jumpAt.reset();
            return;
        }
        now = until >= TicksPerDay ? 0 : until;
    }
};

TEST(IdleQuitPlatform, EndsAtTheLimitFromTheLastKeyAcrossMidnightAndAfterAClockSetBack) {
    struct Case {
        const char* name;
        std::int64_t start;
        std::optional<std::int64_t> keyAt, jumpAt, jumpTo;
        std::int64_t endsAt; // the clock when IdleEndKey comes
    };
    constexpr std::int64_t Limit = 1000;
    const Case cases[] = {
        {"from the start", 5000, std::nullopt, std::nullopt, std::nullopt, 6000},
        {"from the last key", 5000, 5400, std::nullopt, std::nullopt, 6400},
        {"across midnight", TicksPerDay - 300, std::nullopt, std::nullopt, std::nullopt, 700},
        {"the clock set back an hour", 100000, std::nullopt, 100500, 100500 - 65543, 100500 - 65543 + Limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        clock.now = c.start;
        clock.keyAt = c.keyAt;
        clock.jumpAt = c.jumpAt;
        clock.jumpTo = c.jumpTo;
        IdleQuitPlatform idle(clock, Limit);
        std::optional<KeyPress> key;
        for (int waits = 0; waits < 100; ++waits) {
            key = idle.readKey();
            if (key == IdleEndKey) break;
            idle.waitFor(std::nullopt);
        }
        ASSERT_EQ(key, IdleEndKey);
        EXPECT_EQ(clock.now, c.endsAt);
        EXPECT_TRUE(idle.ended());
        EXPECT_EQ(idle.readKey(), IdleEndKey) << "and every read after it that finds no key";
    }
}

} // namespace
} // namespace zigzo
