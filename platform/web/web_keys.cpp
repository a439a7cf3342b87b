/*
 * Turns what the page reports, as key texts, names and numbers, into key presses, or into game
 * keys and pad buttons that the caller turns into presses. A keydown goes through decideKey, which
 * takes the character from the event's key text and the scan code from its physical key, by
 * pcScanOfKeyCode. The tables are constant and nothing is kept between calls, so the functions can
 * be called in any order. Queueing the presses and refusing them while the tab is hidden is left
 * to WebPlatform.
 */
#include "platform/web/web_keys.h"

#include "console/cp437.h"
#include "console/keyboard.h"

#include <array>

namespace zigzo::web {

namespace {

// The one code point of a UTF-8 text; nothing for an empty, longer or malformed text.
std::optional<char32_t> onlyCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t at = 0;
    const auto codePoint = nextCodePoint(text, at);
    // nextCodePoint moves `at` past what it read, so any bytes left over mean a longer text: "ab"
    // stops at 1 of 2 and gives nothing.
    if (!codePoint || at != text.size()) return std::nullopt;
    return codePoint;
}

// Matched against the event's key text, not its physical key, so Enter on the keypad gives the
// same press as the main one.
struct NamedKey {
    std::string_view name;
    KeyPress press;
};

constexpr std::array<NamedKey, 7> NamedKeys{{
    {"Enter", EnterKey},
    {"Backspace", BackspaceKey},
    {"Escape", EscapeKey},
    {"ArrowUp", {0, scan::Up}},
    {"ArrowLeft", {0, scan::Left}},
    {"ArrowRight", {0, scan::Right}},
    {"ArrowDown", {0, scan::Down}},
}};

// The main block of the PC keyboard by physical key: the US keyboard's key of the character it
// types unshifted, whose scan code the PC gives.
struct KeyCodeCharacter {
    std::string_view code;
    std::uint8_t character;
};
// The character serves only to look up a scan code and is never typed: "NumpadEnter" goes through
// Enter's code to scan code 28.
constexpr std::array<KeyCodeCharacter, 18> KeyCodeCharacters{{
    {"Minus", '-'},
    {"Equal", '='},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Backslash", '\\'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
    {"Space", ' '},
    {"Enter", EnterKey.code},
    {"Backspace", BackspaceKey.code},
    {"Tab", '\t'},
    {"Escape", EscapeKey.code},
    {"NumpadEnter", EnterKey.code},
    {"NumpadDivide", '/'},
}};

struct KeyCodeScan {
    std::string_view code;
    std::uint8_t scan;
};

// The keys of their own: the keypad's digits share the cursor keys' codes, as on the PC.
constexpr std::array<KeyCodeScan, 19> KeyCodeScans{{
    {"Numpad7", scan::Home},
    {"Numpad8", scan::Up},
    {"Numpad9", scan::PageUp},
    {"Numpad4", scan::Left},
    {"Numpad5", scan::Keypad5},
    {"Numpad6", scan::Right},
    {"Numpad1", scan::End},
    {"Numpad2", scan::Down},
    {"Numpad3", scan::PageDown},
    {"Numpad0", scan::Insert},
    {"NumpadDecimal", scan::Delete},
    {"NumpadMultiply", scan::KeypadStar},
    {"NumpadSubtract", scan::KeypadMinus},
    {"NumpadAdd", scan::KeypadPlus},
    {"IntlBackslash", scan::IntlBackslash},
    {"ArrowUp", scan::Up},
    {"ArrowLeft", scan::Left},
    {"ArrowRight", scan::Right},
    {"ArrowDown", scan::Down},
}};

} // namespace

// Names are matched whole and by case. "KeyZ" gives 'Z' and so 44, while "KeyAB" and "Keya" fail
// the letter test, match no table and give 0.
std::uint8_t pcScanOfKeyCode(std::string_view code) {
    // KeyA-KeyZ and Digit0-Digit9: the key of that letter or digit.
    const bool letter = code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z';
    const bool digit = code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9';
    if (letter || digit) return scanCodeOfAscii(static_cast<std::uint8_t>(code.back()));
    for (const KeyCodeCharacter& entry : KeyCodeCharacters)
        if (entry.code == code) return scanCodeOfAscii(entry.character);
    for (const KeyCodeScan& entry : KeyCodeScans)
        if (entry.code == code) return entry.scan;
    return 0;
}

KeyDecision decideKey(const BrowserKey& key) {
    if (key.composing) return {};
    // Must come before the modifier test below, which would drop the break because Ctrl is held.
    if (key.ctrl && (key.code == "Pause" || key.key == "Cancel")) return {KeyUse::Break, {}};
    // AltGr may report Ctrl and Alt as well; the character it types is still the player's.
    if (!key.altGraph && (key.ctrl || key.alt || key.meta)) return {};
    // Standing after the modifier test, this leaves Alt+Enter and Alt+Left to the page.
    for (const NamedKey& named : NamedKeys)
        if (key.key == named.name) return {KeyUse::Key, named.press};
    // Names such as "Tab", "F5" or "Dead" are longer than one character, so they end here as
    // ignored.
    const auto codePoint = onlyCodePoint(key.key);
    if (!codePoint) return {};
    const auto code = typedCode(*codePoint);
    if (!code) return {};
    // The two halves are independent: "y" typed on KeyZ gives 'y' with 44. An unknown physical key
    // gives scan code 0, and the character is still taken.
    return {KeyUse::Key, {*code, pcScanOfKeyCode(key.code)}};
}

std::optional<KeyPress> viewerKeyOfButton(std::string_view name) {
    struct Button {
        std::string_view name;
        KeyPress key;
    };
    // Scan codes are written out here, not looked up: '+' carries 13, the code of the "Equal" key.
    static constexpr std::array<Button, 10> Buttons{{
        {"pause", {' ', 57}},
        {"step", {'.', 52}},
        {"slower", {'-', 12}},
        {"faster", {'+', 13}},
        {"normal", {'1', 2}},
        {"previous", {'P', 25}},
        {"next", {'N', 49}},
        {"crash", {'C', 46}},
        {"keys", {'K', 37}},
        {"stop", {27, 1}},
    }};
    for (const Button& button : Buttons)
        if (button.name == name) return button.key;
    return std::nullopt;
}

std::optional<GameKey> gameKeyOfOnScreenKey(std::string_view name) {
    struct OnScreenKey {
        std::string_view name;
        GameKey key;
    };
    static constexpr std::array<OnScreenKey, 6> OnScreenKeys{{
        {"C", GameKey::Classic},
        {"L", GameKey::Levels},
        {"Q", GameKey::Quit},
        {"Space", GameKey::Space},
        {"Enter", GameKey::Enter},
        {"Backspace", GameKey::Backspace},
    }};
    for (const OnScreenKey& entry : OnScreenKeys)
        if (entry.name == name) return entry.key;
    return std::nullopt;
}

std::optional<GameKey> gameKeyOfSwipeNumber(int direction) {
    // Checked before the cast so that no number outside the enumeration reaches gameKeyOfSwipe.
    // The bound relies on Down being the last direction; one added after it would be refused here.
    if (direction < 0 || direction > static_cast<int>(Swipe::Down)) return std::nullopt;
    return gameKeyOfSwipe(static_cast<Swipe>(direction));
}

PadButton padButtonOfStandardIndex(int index) {
    switch (index) {
    case 0:
        return PadButton::South;
    case 1:
        return PadButton::East;
    case 2:
        return PadButton::West;
    case 3:
        return PadButton::North;
    case 8:
        return PadButton::Back;
    case 9:
        return PadButton::Start;
    case 12:
        return PadButton::DpadUp;
    case 13:
        return PadButton::DpadDown;
    case 14:
        return PadButton::DpadLeft;
    case 15:
        return PadButton::DpadRight;
    // Takes in negative and unknown indexes too, so the caller need not check the range.
    default:
        return PadButton::Other;
    }
}

std::optional<KeyPress> typedCharacterPress(std::string_view character) {
    const auto codePoint = onlyCodePoint(character);
    if (!codePoint) return std::nullopt;
    // No physical key is known here, so the scan code follows from the character alone: "é" gives
    // 130 with 0, where decideKey gives 3 for it on Digit2.
    return typedKey(*codePoint);
}

} // namespace zigzo::web
