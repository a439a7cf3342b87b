#include "platform/window/key_map.h"

#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace zigzo {

namespace {

constexpr KeyPress CtrlC{3, 46};

// Scan codes of the US keyboard, by ASCII code; shifted characters share their key's code.
constexpr std::array<std::uint8_t, 128> AsciiScan = [] {
    std::array<std::uint8_t, 128> scanOf{};
    const auto row = [&](std::string_view keys, std::string_view shifted, std::uint8_t first) {
        for (size_t i = 0; i < keys.size(); ++i) {
            scanOf[static_cast<std::uint8_t>(keys[i])] = static_cast<std::uint8_t>(first + i);
            scanOf[static_cast<std::uint8_t>(shifted[i])] = static_cast<std::uint8_t>(first + i);
        }
    };
    row("1234567890-=", "!@#$%^&*()_+", 2);
    row("qwertyuiop[]", "QWERTYUIOP{}", 16);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", 30);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", 43);
    scanOf[' '] = scan::Space;
    return scanOf;
}();

// The upper half of code page 437 by code point, for the characters beyond ASCII. The lower codes'
// glyphs (a smiling face for 1, a note for 13...) are control codes to the game: never typed.
const std::array<std::pair<char32_t, std::uint8_t>, 128>& upperHalf() {
    static const auto table = [] {
        std::array<std::pair<char32_t, std::uint8_t>, 128> pairs{};
        for (int code = 128; code < 256; ++code)
            pairs[static_cast<size_t>(code - 128)] = {Cp437ToUnicode[static_cast<size_t>(code)],
                                                      static_cast<std::uint8_t>(code)};
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    return table;
}

std::optional<KeyPress> keyOfCodePoint(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) {
        const auto code = static_cast<std::uint8_t>(codePoint);
        return KeyPress{code, AsciiScan[code]};
    }
    const auto& table = upperHalf();
    const auto found =
        std::lower_bound(table.begin(), table.end(), std::pair<char32_t, std::uint8_t>{codePoint, 0});
    if (found == table.end() || found->first != codePoint) return std::nullopt;
    return KeyPress{found->second, 0};
}

// The next code point of `text` from `at`, which moves past it; nothing for a malformed sequence
// (then `at` moves past its first byte only).
std::optional<char32_t> nextCodePoint(std::string_view text, size_t& at) {
    const auto lead = static_cast<std::uint8_t>(text[at++]);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t codePoint = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        codePoint = lead & 0x07;
    } else {
        return std::nullopt;
    }
    size_t next = at;
    for (int i = 0; i < length; ++i, ++next) {
        if (next >= text.size() || (static_cast<std::uint8_t>(text[next]) & 0xC0) != 0x80)
            return std::nullopt;
        codePoint = codePoint << 6 | (static_cast<std::uint8_t>(text[next]) & 0x3F);
    }
    static constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < Smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000))
        return std::nullopt; // over-long forms and surrogates are not characters
    at = next;
    return codePoint;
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
