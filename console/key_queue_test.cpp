// The one key queue of the terminal, the window and the web page.

#include "console/key_queue.h"

#include "console/keyboard.h"

#include <gtest/gtest.h>

namespace zigzo {
namespace {

TEST(KeyQueue, KeysComeOutInTheOrderQueued) {
    KeyQueue queue;
    EXPECT_EQ(queue.pop(), std::nullopt);
    queue.push({'Z', 44});
    queue.push({0, scan::Up});
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.pop(), (KeyPress{'Z', 44}));
    EXPECT_EQ(queue.pop(), (KeyPress{0, scan::Up}));
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.breakMarked());
}

// A paste far beyond the queue: the first keys wait, the rest are dropped; the break still gets in,
// in order while there is room, and once at the end of a full queue however often it comes.
TEST(KeyQueue, IsBoundedButTheBreakAlwaysGetsIn) {
    constexpr size_t Limit = KeyQueue::Limit;
    const struct {
        size_t keysBefore;
        int breaks;
        size_t keysAfter;
        size_t waiting;    // keys in the queue then
        size_t breakKeys;  // how many of them are BreakKey
        size_t firstBreak; // where the first one stands
    } cases[] = {
        {0, 1, 0, 1, 1, 0},
        {3, 1, 2, 6, 1, 3},                        // a key after the break queues behind it
        {3, 2, 0, 5, 2, 3},                        // breaks into room: each gets in
        {Limit + 500, 1, 0, Limit + 1, 1, Limit},  // full: the break beyond the limit
        {Limit + 500, 50, 9, Limit + 1, 1, Limit}, // a storm of breaks: one at the end
        {Limit - 1, 3, 5, Limit, 1, Limit - 1},    // the last place; the queue then ends with it
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        KeyQueue queue;
        for (size_t k = 0; k < c.keysBefore; ++k)
            queue.push({'x', 45});
        for (int b = 0; b < c.breaks; ++b)
            queue.markBreak();
        for (size_t k = 0; k < c.keysAfter; ++k)
            queue.push({'y', 21});
        EXPECT_TRUE(queue.breakMarked()) << "case " << i;
        EXPECT_EQ(queue.size(), c.waiting) << "case " << i;
        size_t at = 0, breakKeys = 0, firstBreak = 0;
        while (const auto key = queue.pop()) {
            if (*key == BreakKey && breakKeys++ == 0) firstBreak = at;
            ++at;
        }
        EXPECT_EQ(breakKeys, c.breakKeys) << "case " << i;
        EXPECT_EQ(firstBreak, c.firstBreak) << "case " << i;
    }
}

TEST(KeyQueue, ClearDropsTheKeysButNotTheMark) {
    KeyQueue queue;
    queue.push({'a', 30});
    queue.markBreak();
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.breakMarked());
}

} // namespace
} // namespace zigzo
