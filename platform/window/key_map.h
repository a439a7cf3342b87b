#pragma once
// What the window's keyboard events mean to the game, as a PC keyboard would give them. Pure: SDL's
// key symbols and text in, PC key presses out, so tables can test it without a window.
//
// Characters come from SDL's text input alone, exactly as typed (case, Caps Lock, the keyboard
// layout and dead keys are the system's business): one key per character, by typedKey
// (console/keyboard.h), with the US keyboard's scan code for ASCII. A character the code page lacks,
// and any control character or its glyph, is dropped, so pasted or composed text never becomes
// Enter, Esc or the break.
// The keys without a character of their own come from the key-down events: Enter, Backspace, Esc,
// the arrows and the other cursor and function keys. Ctrl+C (and Ctrl+Break) is the break.
// The window's own keys, which the game never sees: F7 and F8 step the scale down and up, F9
// switches between 8- and 9-dot cells, F10 the PC's 4:3 shape, Alt+Enter and F11 full screen, F12
// takes a screenshot.

#include "console/device_keys.h"
#include "console/platform.h"

#include <SDL_keycode.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zigzo {

enum class WindowCommand {
    None,
    Key,
    Break,
    ToggleFullscreen,
    ToggleAspect,
    ScaleDown,
    ScaleUp,
    ToggleCellWidth,
    Screenshot
};

struct KeyDownMeaning {
    WindowCommand command = WindowCommand::None;
    KeyPress key{}; // for WindowCommand::Key
    friend bool operator==(const KeyDownMeaning&, const KeyDownMeaning&) = default;
};

// A key-down event: the key's symbol in the current layout and the modifiers held (SDL_Keymod bits).
KeyDownMeaning meaningOfKeyDown(SDL_Keycode key, std::uint16_t modifiers);

// The keys of one text-input event (UTF-8).
std::vector<KeyPress> keysOfText(std::string_view utf8);

// A button of SDL's game controller API (SDL_GameControllerButton) by its place on the pad; the keys
// it gives are console/device_keys.h's, the page's too.
PadButton padButtonOf(int sdlButton);

// Whether the text holds a steering key typed in lower case ("z" or "x"), which the game passes over:
// with Caps Lock off, the window's title says so.
bool holdsLowerCaseSteering(std::string_view utf8);

} // namespace zigzo
