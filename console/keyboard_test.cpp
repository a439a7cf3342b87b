#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <optional>

namespace zigzo {
namespace {

TEST(Keyboard, ScanCodesOfTypedCharacters) {
    const struct {
        int character;
        std::uint8_t scan;
    } cases[] = {
        {'1', 2},
        {'!', 2},
        {'0', 11},
        {')', 11},
        {'=', 13},
        {'+', 13},
        {'q', 16},
        {'Q', 16},
        {'p', 25},
        {']', 27},
        {'}', 27},
        {'a', 30},
        {'L', 38},
        {';', 39},
        {':', 39},
        {'\'', 40},
        {'"', 40},
        {'`', 41},
        {'~', 41},
        {'\\', 43},
        {'|', 43},
        {'z', 44},
        {'Z', 44},
        {'x', 45},
        {'C', 46},
        {'m', 50},
        {',', 51},
        {'<', 51},
        {'.', 52},
        {'>', 52},
        {'/', 53},
        {'?', 53},
        {' ', 57},
        {'\r', 28},
        {'\b', 14},
        {'\t', 15},
        {0x1b, 1},
        // No key of their own, or none on the US keyboard.
        {0, 0},
        {3, 0},
        {'\n', 0},
        {0x7f, 0},
        {128, 0},
        {200, 0},
        {255, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scanCodeOfAscii(static_cast<std::uint8_t>(c.character)), c.scan) << "code " << c.character;
}

TEST(Keyboard, EachKeyTypesTwoCharactersAndLettersShareTheirKey) {
    int known = 0;
    for (int c = 0; c < 256; ++c)
        if (scanCodeOfAscii(static_cast<std::uint8_t>(c)) != 0) ++known;
    EXPECT_EQ(known, 47 * 2 + 1 + 4); // the four rows shifted and not, the space, Enter, Backspace, Tab, Esc
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        EXPECT_NE(scanCodeOfAscii(static_cast<std::uint8_t>(letter)), 0) << letter;
        EXPECT_EQ(scanCodeOfAscii(static_cast<std::uint8_t>(letter - 'a' + 'A')),
                  scanCodeOfAscii(static_cast<std::uint8_t>(letter)))
            << letter;
    }
}

// One rule for the characters every backend reads as typed (the terminal's UTF-8 and 8-bit sets, the
// window's text input, the page's keydown): code page 437 code and the US key, never a control code.
TEST(Keyboard, TypedCharactersAsKeys) {
    const struct {
        char32_t typed;
        std::optional<KeyPress> key;
    } cases[] = {
        {U'Z', KeyPress{'Z', 44}},
        {U'z', KeyPress{'z', 44}},
        {U'\'', KeyPress{'\'', 40}},
        {U'/', KeyPress{'/', 53}},
        {U' ', KeyPress{' ', scan::Space}},
        {U'~', KeyPress{'~', 41}},
        {U'\u00e9', KeyPress{130, 0}}, // é: no key of the US keyboard
        {U'\u00a3', KeyPress{156, 0}}, // £
        {U'\u2591', KeyPress{176, 0}}, // the light shade
        {U'\u00a0', KeyPress{255, 0}}, // the no-break space
        // Control codes come only from their keys: not typed as themselves, nor as the PC's glyphs.
        {U'\r', std::nullopt},
        {U'\x1b', std::nullopt},
        {U'\b', std::nullopt},
        {U'\x03', std::nullopt},
        {U'\x7f', std::nullopt},
        {U'\u263a', std::nullopt}, // the smiling face of 1
        {U'\u266a', std::nullopt}, // the note of 13: Enter
        {U'\u2190', std::nullopt}, // the arrow of 27: Esc
        {U'\u25d8', std::nullopt}, // the inverse bullet of 8: Backspace
        {U'\u2302', std::nullopt}, // the house of 127: DEL, which terminals send for Backspace
        {U'\u0085', std::nullopt}, // a C1 control
        {0, std::nullopt},
        // Characters the code page lacks.
        {U'\u20ac', std::nullopt}, // the euro sign
        {U'\U0001f600', std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedKey(c.typed), c.key) << "U+" << std::hex << static_cast<unsigned>(c.typed);

    // Every code but the control codes comes back from its glyph, and from that one only.
    int found = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        const auto code = typedCode(c);
        if (!code) continue;
        ++found;
        EXPECT_TRUE(*code >= 32 && *code != 127) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(found, 256 - 32 - 1);
}

TEST(Keyboard, ScanCodesOfTheKeysWithoutACharacter) {
    EXPECT_EQ(scan::function(1), 59);
    EXPECT_EQ(scan::function(10), 68);
    EXPECT_EQ(scan::function(11), 133);
    EXPECT_EQ(scan::function(12), 134);
    EXPECT_EQ(BreakKey, (KeyPress{3, scanCodeOfAscii('c')})) << "the break's key is Ctrl+C's";
}

} // namespace
} // namespace zigzo
