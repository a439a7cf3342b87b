#pragma once
// The tick wait and the key rule. The game's whole pace comes from waitTick: it waits one tick of
// TickLen seconds by the clock and polls the keys meanwhile; the first key that differs from the
// direction ends the wait at once, so a turn never waits for the tick to run out.

#include "console/console.h"
#include "game/state.h"

namespace zigzo {

inline constexpr const char* TimingMessage = "Timing Error! Game continues.";

// The four steering keys: the step each makes and the key that would turn straight back.
struct SteeringKey {
    const char* key;
    const char* reversal;
    float columns;
    float rows;
};
inline constexpr SteeringKey SteeringKeys[] = {
    {"Z", "X", -1, 0}, // left
    {"X", "Z", 1, 0},  // right
    {"'", "/", 0, -1}, // up
    {"/", "'", 0, 1},  // down
};

// DirKey := Key; waits until TickLen has passed or a key different from DirKey was read; Key holds
// the last key read. A clock that falls back by more than 100 s (midnight) restarts the wait and
// prints the timing message at row 2, column 2, in red.
void waitTick(Console& console, GameState& g);

// The key in force for the coming step: a reversal, or a key that does not steer, becomes DirKey.
Text filterKey(const Text& key, const Text& dirKey);
inline void filterKey(GameState& g) {
    g.Key = filterKey(g.Key, g.DirKey);
}

} // namespace zigzo
