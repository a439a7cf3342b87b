#include "platform/window/key_map.h"

#include "console/cp437.h"
#include "console/keyboard.h"

#include <optional>

namespace zigzo {

namespace {

constexpr KeyPress CtrlC{3, 46};

// The key of a typed character: its code page 437 code, with the US keyboard's scan code for ASCII.
// The glyphs of codes 1-31 and 127 (a smiling face for 1, a note for 13...) are control codes to the
// game: never typed.
std::optional<KeyPress> keyOfCodePoint(char32_t codePoint) {
    const auto code = cp437OfCodePoint(codePoint);
    if (!code || *code < 0x20 || *code == 0x7F) return std::nullopt;
    return KeyPress{*code, scanCodeOfAscii(*code)};
}

KeyDownMeaning key(std::uint8_t code, std::uint8_t scanCode) {
    return {WindowCommand::Key, {code, scanCode}};
}

KeyDownMeaning extended(std::uint8_t scanCode) {
    return key(0, scanCode);
}

} // namespace

KeyDownMeaning meaningOfKeyDown(SDL_Keycode symbol, std::uint16_t modifiers) {
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool alt = modifiers & KMOD_ALT;
    const bool enter = symbol == SDLK_RETURN || symbol == SDLK_KP_ENTER;
    if (ctrl && (symbol == SDLK_c || symbol == SDLK_PAUSE)) return {WindowCommand::Break, CtrlC};
    if ((alt && enter) || symbol == SDLK_F11) return {WindowCommand::ToggleFullscreen};
    if (symbol == SDLK_F10) return {WindowCommand::ToggleAspect};
    if (enter) return key(13, scan::Enter);
    switch (symbol) {
    case SDLK_BACKSPACE:
        return key(8, scan::Backspace);
    case SDLK_ESCAPE:
        return key(27, scan::Escape);
    case SDLK_UP:
        return extended(scan::Up);
    case SDLK_LEFT:
        return extended(scan::Left);
    case SDLK_RIGHT:
        return extended(scan::Right);
    case SDLK_DOWN:
        return extended(scan::Down);
    case SDLK_HOME:
        return extended(71);
    case SDLK_PAGEUP:
        return extended(73);
    case SDLK_END:
        return extended(79);
    case SDLK_PAGEDOWN:
        return extended(81);
    case SDLK_INSERT:
        return extended(82);
    case SDLK_DELETE:
        return extended(83);
    case SDLK_F12:
        return extended(134);
    default:
        break;
    }
    if (symbol >= SDLK_F1 && symbol <= SDLK_F9)
        return extended(static_cast<std::uint8_t>(59 + symbol - SDLK_F1));
    return {}; // a character key: its character comes as text input
}

std::vector<KeyPress> keysOfText(std::string_view utf8) {
    std::vector<KeyPress> keys;
    for (size_t at = 0; at < utf8.size();) {
        if (const auto codePoint = nextCodePoint(utf8, at)) {
            if (const auto key = keyOfCodePoint(*codePoint)) keys.push_back(*key);
        }
    }
    return keys;
}

} // namespace zigzo
