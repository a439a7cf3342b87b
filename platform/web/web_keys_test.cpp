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

// What the page's touch keys, swipes, gamepad and text input give: the keyboard's own key presses.
TEST(WebKeys, TheKeysOfATouchScreenAndAGamepad) {
    const struct {
        std::string_view name;
        std::optional<KeyPress> press;
    } onScreen[] = {
        {"C", KeyPress{'C', 46}},     {"L", KeyPress{'L', 38}},    {"Q", KeyPress{'Q', 16}},
        {"Space", KeyPress{' ', 57}}, {"Enter", KeyPress{13, 28}}, {"Backspace", KeyPress{8, 14}},
        {"c", std::nullopt},          {"Keyboard", std::nullopt},  {"", std::nullopt},
        {"Escape", std::nullopt},
    };
    for (const auto& c : onScreen) {
        const auto key = gameKeyOfOnScreenKey(c.name);
        EXPECT_EQ(key ? std::optional(keyPressOf(*key)) : std::nullopt, c.press) << c.name;
    }

    const std::optional<KeyPress> swipes[] = {std::nullopt,       KeyPress{'Z', 44}, KeyPress{'X', 45},
                                              KeyPress{'\'', 40}, KeyPress{'/', 53}, std::nullopt};
    for (int direction = -1; direction <= 4; ++direction) {
        const auto key = gameKeyOfSwipeNumber(direction);
        EXPECT_EQ(key ? std::optional(keyPressOf(*key)) : std::nullopt, swipes[direction + 1]) << direction;
    }

    // The standard mapping's buttons, each as the table of every backend has it (PadKeys in
    // console/device_keys.h changes some where the screen asks for other keys).
    const struct {
        int index;
        std::optional<KeyPress> press;
    } pad[] = {
        {0, KeyPress{' ', 57}},  {1, KeyPress{8, 14}},    {2, KeyPress{'C', 46}},   {3, KeyPress{'L', 38}},
        {8, KeyPress{'Q', 16}},  {9, KeyPress{' ', 57}},  {12, KeyPress{'\'', 40}}, {13, KeyPress{'/', 53}},
        {14, KeyPress{'Z', 44}}, {15, KeyPress{'X', 45}}, {4, std::nullopt},        {7, std::nullopt},
        {10, std::nullopt},      {16, std::nullopt},      {-1, std::nullopt},       {99, std::nullopt},
    };
    for (const auto& c : pad) {
        const auto key = gameKeyOfPadButton(padButtonOfStandardIndex(c.index));
        EXPECT_EQ(key ? std::optional(keyPressOf(*key)) : std::nullopt, c.press) << c.index;
    }

    // The phone's keyboard: characters as typed, never a control code.
    EXPECT_EQ(typedCharacterPress("a"), (KeyPress{'a', 30}));
    EXPECT_EQ(typedCharacterPress("W"), (KeyPress{'W', 17}));
    EXPECT_EQ(typedCharacterPress(" "), (KeyPress{' ', 57}));
    EXPECT_EQ(typedCharacterPress("\xc3\xa9"), (KeyPress{130, 0}));
    EXPECT_EQ(typedCharacterPress("\r"), std::nullopt);
    EXPECT_EQ(typedCharacterPress("ab"), std::nullopt);
    EXPECT_EQ(typedCharacterPress(""), std::nullopt);
    EXPECT_EQ(typedCharacterPress("\xe2\x82\xac"), std::nullopt);
}

TEST(WebKeys, TheReplaysButtonsAreTheViewersKeys) {
    const struct {
        std::string_view name;
        std::optional<KeyPress> press;
    } cases[] = {
        {"pause", KeyPress{' ', 57}},  {"step", KeyPress{'.', 52}},  {"slower", KeyPress{'-', 12}},
        {"faster", KeyPress{'+', 13}}, {"normal", KeyPress{'1', 2}}, {"previous", KeyPress{'P', 25}},
        {"next", KeyPress{'N', 49}},   {"crash", KeyPress{'C', 46}}, {"keys", KeyPress{'K', 37}},
        {"stop", KeyPress{27, 1}},     {"Pause", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewerKeyOfButton(c.name), c.press) << c.name;
}

} // namespace
} // namespace zigzo::web
