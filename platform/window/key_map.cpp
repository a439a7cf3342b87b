/*
 * Translates SDL's key-down events, typed text and pad buttons into the game's own terms, without
 * state or calls into a window. A key press reaches the game by one of two ways: meaningOfKeyDown
 * answers for keys without a character and returns None for character keys, whose characters
 * keysOfText then takes from the text event. Answering for a character key in both would give it
 * twice.
 */
#include "platform/window/key_map.h"

#include "console/cp437.h"
#include "console/keyboard.h"

#include <SDL_gamecontroller.h>

namespace zigzo {

namespace {

// Character 0 marks a key that has no character, so the scan code alone tells which key it is.
KeyDownMeaning extended(std::uint8_t scanCode) {
    return {WindowCommand::Key, {0, scanCode}};
}

} // namespace

// The order of the tests matters: combinations come before plain keys, or Alt+Enter would reach
// the game as Enter.
KeyDownMeaning meaningOfKeyDown(SDL_Keycode symbol, std::uint16_t modifiers) {
    // KMOD_CTRL and KMOD_ALT cover the left and right keys, and masking ignores other bits, so
    // Ctrl+C is still the break with Caps Lock on.
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool alt = modifiers & KMOD_ALT;
    const bool enter = symbol == SDLK_RETURN || symbol == SDLK_KP_ENTER;
    if (ctrl && (symbol == SDLK_c || symbol == SDLK_PAUSE)) return {WindowCommand::Break, BreakKey};
    if ((alt && enter) || symbol == SDLK_F11) return {WindowCommand::ToggleFullscreen};
    if (symbol == SDLK_F10) return {WindowCommand::ToggleAspect};
    if (symbol == SDLK_F12) return {WindowCommand::Screenshot};
    if (symbol == SDLK_F9) return {WindowCommand::ToggleCellWidth};
    if (symbol == SDLK_F8) return {WindowCommand::ScaleUp};
    if (symbol == SDLK_F7) return {WindowCommand::ScaleDown};
    if (enter) return {WindowCommand::Key, EnterKey};
    switch (symbol) {
    case SDLK_BACKSPACE:
        return {WindowCommand::Key, BackspaceKey};
    case SDLK_ESCAPE:
        return {WindowCommand::Key, EscapeKey};
    case SDLK_UP:
        return extended(scan::Up);
    case SDLK_LEFT:
        return extended(scan::Left);
    case SDLK_RIGHT:
        return extended(scan::Right);
    case SDLK_DOWN:
        return extended(scan::Down);
    case SDLK_HOME:
        return extended(scan::Home);
    case SDLK_PAGEUP:
        return extended(scan::PageUp);
    case SDLK_END:
        return extended(scan::End);
    case SDLK_PAGEDOWN:
        return extended(scan::PageDown);
    case SDLK_INSERT:
        return extended(scan::Insert);
    case SDLK_DELETE:
        return extended(scan::Delete);
    default:
        break;
    }
    // SDL numbers F1 to F6 in a row, so F6 gives 5 + 1 = 6. The range stops there because F7 to
    // F12 have returned above as window commands.
    if (symbol >= SDLK_F1 && symbol <= SDLK_F6)
        return extended(scan::function(static_cast<int>(symbol - SDLK_F1) + 1));
    return {}; // a character key: its character comes as text input
}

std::vector<KeyPress> keysOfText(std::string_view utf8) {
    std::vector<KeyPress> keys;
    // The loop has no step of its own: nextCodePoint has to move `at` forward even where it finds
    // no valid character. A bad byte is thus dropped alone, and "A", 0xFF, "B" still gives the
    // keys A and B.
    for (size_t at = 0; at < utf8.size();) {
        if (const auto codePoint = nextCodePoint(utf8, at)) {
            if (const auto key = typedKey(*codePoint)) keys.push_back(*key);
        }
    }
    return keys;
}

PadButton padButtonOf(int sdlButton) {
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A:
        return PadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
        return PadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
        return PadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
        return PadButton::North;
    case SDL_CONTROLLER_BUTTON_BACK:
        return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START:
        return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return PadButton::DpadRight;
    // Buttons without a place here, such as the guide button or the shoulders, and numbers SDL
    // does not define end as Other, which gives the game no key.
    default:
        return PadButton::Other;
    }
}

// A search by bytes is enough: in UTF-8 every byte of a longer character is 0x80 or above, so none
// can pass for "z" or "x".
bool holdsLowerCaseSteering(std::string_view utf8) {
    return utf8.find_first_of("zx") != std::string_view::npos;
}

} // namespace zigzo
