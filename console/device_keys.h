#pragma once
// The game's keys from devices without a keyboard: a swipe on a touch screen, a key of an on-screen
// keyboard, a gamepad's button. One table for every backend that adds such a device, so each of them
// gives the game the very keys a keyboard would.

#include "console/cells.h"
#include "console/platform.h"

#include <optional>
#include <vector>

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

// The d-pad steers (and so does the left stick, PadStick); South and Start are Space (every "press
// SPACE"), East is Backspace; West and North choose Classic and Levels at the menu, Back is Q (quit at
// the menu, end at the error screen). Nothing for the other buttons. PadKeys changes some of them
// where the screen asks for other keys.
std::optional<GameKey> gameKeyOfPadButton(PadButton button);

// The d-pad's button of a steering key (the left stick's key as the d-pad would give it); Other for
// the other keys.
PadButton dpadButtonOf(GameKey key);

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

// A gamepad's presses as the game's own keys, by what the screen shows: each backend with pads hands
// it every frame it presents, and each button pressed (the stick as the d-pad: dpadButtonOf).
// - Where the game reads single keys, the table of gameKeyOfPadButton.
// - At the title's menu, which answers only C, L and Q, A and Start play Classic as X does.
// - While a line is typed (the cursor shows: the name prompt, the closing screen's "Press enter"),
//   the pad types it as arcade tables do, in the very keys a keyboard gives, so that the line editor
//   is the keyboard's: up and down change the letter at the cursor through A-Z and 0-9 (the first
//   press shows A going up, 9 going down: the letter is typed, and each change takes it back and
//   types the next), right or A takes it and moves on (a space where none was chosen), left or B
//   is Backspace, Back is Esc (the whole line), Start is Enter; X and Y type nothing. On the name
//   prompt with nothing typed yet, Start shows the first letter to choose instead of entering a
//   name that the prompt would only ask for again.
class PadKeys {
  public:
    // The letters up and down go through, in order.
    static constexpr const char* Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

    // The frame the display shows now.
    void shown(const Grid& cells, const Cursor& cursor);
    // The frames shown are a replay's, not the game's: the buttons are the table's whatever they show
    // (the replay viewer's keys: A and Start pause, Back stops).
    void showingReplay() { replay_ = true; }
    // A key came from another device (the keyboard, a touch key): the letter being chosen is taken as
    // it stands.
    void keyFromElsewhere() { choosing_ = -1; }
    // The keys a button gives, in order; `keysWaiting`: keys the game has not read yet wait in the
    // queue (the screen does not show them yet).
    std::vector<KeyPress> press(PadButton button, bool keysWaiting);

  private:
    enum class Screen { Keys, Title, Line };
    std::vector<KeyPress> typeLine(PadButton button, bool keysWaiting);

    bool replay_ = false;
    Screen screen_ = Screen::Keys;
    bool emptyName_ = false; // the name prompt stands with nothing typed after it
    int choosing_ = -1;      // the letter shown at the cursor, not yet taken: its place in Letters
};

} // namespace zigzo
