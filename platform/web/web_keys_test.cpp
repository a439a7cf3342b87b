#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace zigzo::web {
namespace {

constexpr KeyDecision ignored{};
constexpr KeyDecision brk{KeyUse::Break, {}};
constexpr KeyDecision key(std::uint8_t code, std::uint8_t scan) {
    return {KeyUse::Key, {code, scan}};
}

struct Case {
    BrowserKey event;
    KeyDecision expected;
};

TEST(WebKeys, KeydownEventsAsTheGameTakesThem) {
    const Case cases[] = {
        // characters exactly as typed: case, shifted keys, the steering keys
        {{"Z", "KeyZ"}, key('Z', 44)},
        {{"z", "KeyZ"}, key('z', 44)},
        {{"X", "KeyX"}, key('X', 45)},
        {{"'", "Quote"}, key('\'', 40)},
        {{"/", "Slash"}, key('/', 53)},
        {{"?", "Slash"}, key('?', 53)},
        {{" ", "Space"}, key(' ', 57)},
        {{"Q", "KeyQ"}, key('Q', 16)},
        {{"7", "Numpad7"}, key('7', 71)},
        // a layout's own letters: the character typed, the scan code of the key pressed
        {{"y", "KeyZ"}, key('y', 44)},
        {{"\xc3\xa9", "Digit2"}, key(130, 3)},                          // é
        {{"\xc3\xbc", "BracketLeft"}, key(129, 26)},                    // ü
        {{"\xc2\xa3", "Digit3"}, key(156, 4)},                          // £
        {{"\xc3\x9f", "Minus"}, key(225, 12)},                          // ß
        {{"@", "KeyQ", true, true, false, true}, key('@', 16)},         // AltGr+Q reported with Ctrl and Alt
        {{"\xe2\x82\xac", "KeyE", false, false, false, true}, ignored}, // € is not in code page 437
        {{"a", "Unidentified"}, key('a', 0)},
        // the editing keys and the arrows
        {{"Enter", "Enter"}, key(13, 28)},
        {{"Enter", "NumpadEnter"}, key(13, 28)},
        {{"Backspace", "Backspace"}, key(8, 14)},
        {{"Escape", "Escape"}, key(27, 1)},
        {{"ArrowUp", "ArrowUp"}, key(0, 72)},
        {{"ArrowLeft", "ArrowLeft"}, key(0, 75)},
        {{"ArrowRight", "ArrowRight"}, key(0, 77)},
        {{"ArrowDown", "ArrowDown"}, key(0, 80)},
        // glyphs of the control range typed as characters never act as control keys
        {{"\xe2\x99\xaa", "KeyM"}, ignored}, // ♪ would be 13, Enter
        {{"\xe2\x86\x90", "KeyY"}, ignored}, // ← would be 27, Esc
        {{"\xe2\x97\x98", "KeyI"}, ignored}, // ◘ would be 8, Backspace
        {{"\xe2\x98\xba", "KeyS"}, ignored}, // ☺ would be 1
        {{"\x7f", "Delete"}, ignored},
        {{"\xe2\x8c\x82", "KeyH"}, ignored}, // ⌂ would be 127, DEL
        {{"\r", "Enter"}, ignored},
        {{"\x1b", "Escape"}, ignored},
        // the page's own keys and shortcuts stay the page's
        {{"Tab", "Tab"}, ignored},
        {{"F5", "F5"}, ignored},
        {{"F12", "F12"}, ignored},
        {{"Shift", "ShiftLeft"}, ignored},
        {{"Home", "Home"}, ignored},
        {{"r", "KeyR", true}, ignored},                     // Ctrl+R
        {{"c", "KeyC", true}, ignored},                     // Ctrl+C copies
        {{"ArrowLeft", "ArrowLeft", false, true}, ignored}, // Alt+Left: back
        {{"Z", "KeyZ", false, false, true}, ignored},       // Meta+Shift+Z
        {{"Enter", "Enter", false, true}, ignored},
        // an input method at work, dead keys, broken or longer texts
        {{"a", "KeyA", false, false, false, false, true}, ignored},
        {{"Process", "KeyA"}, ignored},
        {{"Dead", "BracketLeft"}, ignored},
        {{"", ""}, ignored},
        {{"ab", "KeyA"}, ignored},
        {{"\xc3", "KeyA"}, ignored},
        {{"\xc0\xa0", "KeyA"}, ignored},         // an overlong space
        {{"\xf8\x88\x80\x80", "KeyA"}, ignored}, // no UTF-8 lead byte
        {{"\xf0\x9f\x98\x80", "KeyA"}, ignored}, // an emoji
        // the break
        {{"Cancel", "Pause", true}, brk},
        {{"Pause", "Pause", true}, brk},
        {{"Pause", "Pause"}, ignored},
    };
    int i = 0;
    for (const Case& c : cases) {
        const KeyDecision got = decideKey(c.event);
        EXPECT_EQ(got, c.expected) << "case " << i << ": key \"" << std::string(c.event.key) << "\" code "
                                   << std::string(c.event.code) << " gives use " << static_cast<int>(got.use)
                                   << " code " << int(got.press.code) << " scan " << int(got.press.scan);
        ++i;
    }
}

TEST(WebKeys, ScanCodesByPhysicalKey) {
    // The main block and the keypad of the PC keyboard, as event.code names their keys.
    const struct {
        std::string_view code;
        std::uint8_t scan;
    } cases[] = {
        {"Escape", 1},
        {"Digit1", 2},
        {"Digit2", 3},
        {"Digit3", 4},
        {"Digit4", 5},
        {"Digit5", 6},
        {"Digit6", 7},
        {"Digit7", 8},
        {"Digit8", 9},
        {"Digit9", 10},
        {"Digit0", 11},
        {"Minus", 12},
        {"Equal", 13},
        {"Backspace", 14},
        {"Tab", 15},
        {"KeyQ", 16},
        {"KeyW", 17},
        {"KeyE", 18},
        {"KeyR", 19},
        {"KeyT", 20},
        {"KeyY", 21},
        {"KeyU", 22},
        {"KeyI", 23},
        {"KeyO", 24},
        {"KeyP", 25},
        {"BracketLeft", 26},
        {"BracketRight", 27},
        {"Enter", 28},
        {"KeyA", 30},
        {"KeyS", 31},
        {"KeyD", 32},
        {"KeyF", 33},
        {"KeyG", 34},
        {"KeyH", 35},
        {"KeyJ", 36},
        {"KeyK", 37},
        {"KeyL", 38},
        {"Semicolon", 39},
        {"Quote", 40},
        {"Backquote", 41},
        {"Backslash", 43},
        {"KeyZ", 44},
        {"KeyX", 45},
        {"KeyC", 46},
        {"KeyV", 47},
        {"KeyB", 48},
        {"KeyN", 49},
        {"KeyM", 50},
        {"Comma", 51},
        {"Period", 52},
        {"Slash", 53},
        {"NumpadMultiply", 55},
        {"Space", 57},
        {"Numpad7", 71},
        {"Numpad8", 72},
        {"Numpad9", 73},
        {"NumpadSubtract", 74},
        {"Numpad4", 75},
        {"Numpad5", 76},
        {"Numpad6", 77},
        {"NumpadAdd", 78},
        {"Numpad1", 79},
        {"Numpad2", 80},
        {"Numpad3", 81},
        {"Numpad0", 82},
        {"NumpadDecimal", 83},
        {"IntlBackslash", 86},
        {"NumpadEnter", 28},
        {"NumpadDivide", 53},
        {"ArrowUp", 72},
        {"ArrowLeft", 75},
        {"ArrowRight", 77},
        {"ArrowDown", 80},
        // keys the game has no use for, and names that are none
        {"F1", 0},
        {"ShiftLeft", 0},
        {"Key", 0},
        {"KeyAB", 0},
        {"Keya", 0},
        {"Digit", 0},
        {"DigitX", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pcScanOfKeyCode(c.code), c.scan) << std::string(c.code);
}

} // namespace
} // namespace zigzo::web
