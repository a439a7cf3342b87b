/*
 * Checks both directions of the code page table and the UTF-8 decoder that feeds it. The table is
 * tested by a round trip over its codes, a sweep of the whole Unicode range and chosen examples.
 * The decoder is tested on single sequences at the edges of each length, then on one text that
 * mixes good and broken bytes. In both decoder tests the offset matters as much as the result,
 * because callers loop on it.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {
namespace {

// The round trip shows that codes 1-255 have 255 different glyphs, since two codes sharing one
// could not both come back.
TEST(Cp437, EveryCodeButZeroComesBackFromItsGlyph) {
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(cp437OfCodePoint(Cp437ToUnicode[static_cast<size_t>(code)]), code) << "code " << code;
    int found = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (cp437OfCodePoint(c)) ++found;
    // With those 255 already accounted for, an equal count over all code points means nothing else
    // maps to a code.
    EXPECT_EQ(found, 255);
}

// Control characters give nothing even though their numbers are codes: carriage return is U+000D,
// but code 13 is the note U+266A. The last case is built from an integer because a character
// literal cannot hold a value beyond U+10FFFF.
TEST(Cp437, CodesOfCodePoints) {
    const struct {
        char32_t codePoint;
        std::optional<std::uint8_t> code;
    } cases[] = {
        {U' ', 32}, // the space, never the blank of code 0
        {U'A', 65},
        {U'~', 126},
        {U'\x263A', 1},  // the smiling face
        {U'\x266A', 13}, // the note
        {U'\x25BC', 31},
        {U'\x2302', 127}, // the house
        {U'\x00C7', 128},
        {U'\x00E9', 130},
        {U'\x2591', 176},
        {U'\x2588', 219},
        {U'\x00A0', 255}, // the no-break space
        {U'\0', std::nullopt},
        {U'\r', std::nullopt},
        {U'\x1B', std::nullopt},
        {U'\x7F', std::nullopt},
        {U'\x20AC', std::nullopt},
        {U'\xFFFD', std::nullopt},
        {U'\x1F600', std::nullopt},
        {char32_t{0x110000}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp437OfCodePoint(c.codePoint), c.code)
            << "U+" << std::hex << static_cast<unsigned>(c.codePoint);
}

// The valid cases sit on both sides of each length change: U+07FF takes two bytes, U+0800 three.
// E2 96 91 decodes as 2 * 4096 + 22 * 64 + 17 = 0x2591. The over-long C0 AF would give 0x2F by the
// same sum and must still be refused.
TEST(Cp437, NextCodePointOfUtf8) {
    const struct {
        std::string_view text;
        std::optional<char32_t> codePoint;
        size_t after; // where `at` ends up
    } cases[] = {
        {"A", U'A', 1},
        {"\x7f", U'\x7F', 1},
        {"\xc2\x80", U'\x0080', 2},
        {"\xc3\xa9x", U'\x00E9', 2}, // only the first character
        {"\xdf\xbf", U'\x07FF', 2},
        {"\xe0\xa0\x80", U'\x0800', 3},
        {"\xe2\x96\x91", U'\x2591', 3},
        {"\xed\x9f\xbf", U'\xD7FF', 3},
        {"\xee\x80\x80", U'\xE000', 3},
        {"\xef\xbf\xbf", U'\xFFFF', 3},
        {"\xf0\x90\x80\x80", U'\x10000', 4},
        {"\xf4\x8f\xbf\xbf", U'\x10FFFF', 4},
        // Malformed: nothing, and only the first byte is passed.
        {"\x80", std::nullopt, 1}, // a lone continuation byte
        {"\xbf\xbf", std::nullopt, 1},
        {"\xc0\xaf", std::nullopt, 1}, // over-long forms of "/"
        {"\xc1\xbf", std::nullopt, 1},
        {"\xe0\x80\xaf", std::nullopt, 1},
        {"\xe0\x9f\xbf", std::nullopt, 1},
        {"\xf0\x8f\xbf\xbf", std::nullopt, 1},
        {"\xed\xa0\x80", std::nullopt, 1}, // surrogates
        {"\xed\xbf\xbf", std::nullopt, 1},
        {"\xf4\x90\x80\x80", std::nullopt, 1}, // beyond U+10FFFF
        {"\xf5\x80\x80\x80", std::nullopt, 1},
        {"\xf8\x88\x80\x80\x80", std::nullopt, 1}, // no lead byte of UTF-8
        {"\xfe", std::nullopt, 1},
        {"\xff", std::nullopt, 1},
        {"\xc3", std::nullopt, 1}, // cut short
        {"\xe2\x96", std::nullopt, 1},
        {"\xf0\x9f\x98", std::nullopt, 1},
        {"\xc3"
         "a",
         std::nullopt, 1}, // a byte that continues nothing
        {"\xe2\x96z", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        // Each case starts afresh at offset 0, so `after` is also the number of bytes passed.
        size_t at = 0;
        EXPECT_EQ(nextCodePoint(c.text, at), c.codePoint) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(at, c.after) << testing::PrintToString(std::string(c.text));
    }
}

// The offset runs 0, 1, 3, 4, 7, 8, 9. The lone C3 passes only itself, so the b after it is still
// read. The loop ends only because a malformed byte also moves the offset. The literal is split
// because b would otherwise be taken as a hex digit of \xc3.
TEST(Cp437, NextCodePointWalksAText) {
    const std::string_view text = "a\xc3\xa9\xff\xe2\x96\x91\xc3"
                                  "b";
    std::vector<std::optional<char32_t>> got;
    for (size_t at = 0; at < text.size();)
        got.push_back(nextCodePoint(text, at));
    const std::vector<std::optional<char32_t>> expected = {U'a',      U'\x00E9',    std::nullopt,
                                                           U'\x2591', std::nullopt, U'b'};
    EXPECT_EQ(got, expected);
}

} // namespace
} // namespace zigzo
