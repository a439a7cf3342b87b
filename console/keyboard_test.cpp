#include "console/keyboard.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace zigzo
