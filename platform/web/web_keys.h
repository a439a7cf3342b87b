#pragma once
// The page's keydown events as PC key presses. Pure: the web backend asks it about every keydown on
// the page, and only a key it takes has its default action stopped, so the page's own shortcuts
// (Ctrl, Alt and Meta combinations, F5, F12, Tab out of the game) stay the browser's.
//
// What the game takes:
// - a character exactly as typed (`event.key` of one character, so case and layouts work), as the
//   code typedCode gives it (console/keyboard.h); characters outside code page 437 and glyphs of
//   the control codes (a typed "♪" or "←") are left to the page: Enter, Esc and Backspace only come
//   from the keys themselves. AltGr characters count as typed characters.
// - Enter, Backspace and Escape with their codes, the four arrows as code 0 and their PC scan code.
// - Ctrl+Pause (Ctrl+Break) is the break.
// The scan code of a character is that of the key pressed (`event.code`), as a PC keyboard gives it.

#include "console/device_keys.h"
#include "console/platform.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zigzo::web {

struct BrowserKey {
    std::string_view key;  // event.key, UTF-8: "z", "Z", "Enter", "ArrowLeft", "Dead", ...
    std::string_view code; // event.code: "KeyZ", "Enter", "Pause", ...
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    bool altGraph = false;  // getModifierState("AltGraph"): Ctrl+Alt on some systems, a character key
    bool composing = false; // event.isComposing: an input method is building a character
};

enum class KeyUse { Ignored, Key, Break };

struct KeyDecision {
    KeyUse use = KeyUse::Ignored;
    KeyPress press{}; // with KeyUse::Key
    friend bool operator==(const KeyDecision&, const KeyDecision&) = default;
};

KeyDecision decideKey(const BrowserKey& key);

// The PC (set 1) scan code of the key named by `event.code`; 0 for keys the table does not know.
std::uint8_t pcScanOfKeyCode(std::string_view code);

// The page's keys for a phone or a gamepad, each the very key press a keyboard gives (the table of
// console/device_keys.h). The page hands over names and numbers, never key codes; anything it does
// not know gives nothing.
//
// An on-screen key by the name on it: "C", "L", "Q", "Space", "Enter", "Backspace".
std::optional<GameKey> gameKeyOfOnScreenKey(std::string_view name);
// A swipe on the screen by its number: 0 left, 1 right, 2 up, 3 down.
std::optional<GameKey> gameKeyOfSwipeNumber(int direction);
// A gamepad's button by its index in the browser's standard mapping: 0-3 the face buttons south,
// east, west, north; 8 Back, 9 Start; 12-15 the d-pad up, down, left, right; the others are
// PadButton::Other. (The left stick comes as its axes, for console/device_keys.h's PadStick.)
PadButton padButtonOfStandardIndex(int index);
// One character typed into the page's text input (the phone's own keyboard), case as typed: the key
// press a keyboard would give for it, the US keyboard's scan code with it; nothing for a text that
// is not one character of code page 437.
std::optional<KeyPress> typedCharacterPress(std::string_view character);

// A button of a replay's viewer by its name: the viewer's key it stands for (replay_viewer.h):
// "pause" (Space, pause and play on), "step" ., "slower" -, "faster" +, "normal" 1, "previous" P,
// "next" N, "crash" C, "keys" K (the keys shown), "stop" Esc.
std::optional<KeyPress> viewerKeyOfButton(std::string_view name);

} // namespace zigzo::web
