/*
 * Decides when a tick ends and which key steers its step: waitTick saves the direction in DirKey
 * before polling, and filterKey then judges the new key against it.
 */
#include "game/pacing.h"

namespace zigzo {

void waitTick(Console& console, GameState& g) {
    bool keyChanged = false;
    g.DirKey = g.Key;
    float tickStart = console.clockSeconds();
    for (;;) {
        if (console.clockSeconds() - tickStart >= g.TickLen) return;
        if (keyChanged) return;
        const Text polledKey = console.pollKey();
        if (!polledKey.empty()) {
            g.Key = polledKey;
            // A repeat of the current direction is used up without ending the tick.
            if (g.Key != g.DirKey) keyChanged = true;
        }
        // Past midnight the difference is near -86400, so without a new start the wait would last
        // almost a day.
        if (console.clockSeconds() - tickStart < -100) {
            tickStart = console.clockSeconds();
            console.moveCursor(2, 2);
            console.setColour(4);
            console.printText(TimingMessage);
            console.newLine();
        }
        // Nothing left to do until the next key or the clock step that ends the tick.
        if (polledKey.empty()) console.idleUntilElapsed(tickStart, g.TickLen);
    }
}

Text filterKey(const Text& key, const Text& dirKey) {
    for (const SteeringKey& steering : SteeringKeys) {
        if (!textIs(key, steering.key)) continue;
        return textIs(dirKey, steering.reversal) ? dirKey : key;
    }
    return dirKey;
}

} // namespace zigzo
