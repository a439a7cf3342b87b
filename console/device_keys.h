#pragma once
// The game's keys from devices without a keyboard: a swipe on a touch screen, a key of an on-screen
// keyboard, a gamepad's button. One table for every backend that adds such a device, so each of them
// gives the game the very keys a keyboard would.

#include "console/platform.h"

#include <optional>

namespace zigzo {

// The keys the game answers: the four steering keys (upper case Z, X, ' and /), the menu's C, L and
// Q, and Space, Enter, Backspace and Esc. An on-screen key is one of these.
enum class GameKey { Left, Right, Up, Down, Classic, Levels, Quit, Space, Enter, Backspace, Escape };

// The key press a keyboard gives for it, character code and scan code.
KeyPress keyPressOf(GameKey key);

enum class Swipe { Left, Right, Up, Down };

// A swipe steers: left, right, up, down.
GameKey gameKeyOfSwipe(Swipe swipe);

// A gamepad's buttons by place, as the standard layout names them (SDL's game controllers and the
// browser's standard gamepad mapping both have these): the four face buttons by compass point, the
// small Back and Start buttons, the four directions of the d-pad.
enum class PadButton {
    South,
    East,
    West,
    North,
    Back,
    Start,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Other // shoulders, triggers, sticks, the guide button
};

// The d-pad steers (and so does the left stick, PadStick); South is Space (every "press SPACE"),
// Start is Enter, East is Backspace for a name; West and North choose Classic and Levels at the menu,
// Back is Q (quit at the menu, end at the error screen). Nothing for the other buttons.
std::optional<GameKey> gameKeyOfPadButton(PadButton button);

enum class StickAxis { Across, Down };

// A gamepad's left stick, which steers as the d-pad does, each axis on its own: an axis pushed half
// way or more gives the key of its direction once, and lets it go only when back within a quarter,
// so a stick resting about half way, or trembling at the edge of its dead zone, gives no key again.
// Pushed from one side to the other past half way, it gives the other direction's key.
class PadStick {
  public:
    // A new place of one axis, from -1 (left, up) to 1 (right, down): the key it presses now.
    std::optional<GameKey> move(StickAxis axis, double position);

  private:
    int across_ = 0, down_ = 0; // the direction each axis holds: -1, 0 or 1
};

} // namespace zigzo
