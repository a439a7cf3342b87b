/*
 * Checks the font parser against fonts built in memory by the fixture helpers. Good files of both
 * versions must give identical glyph rows, and pixel lookups must match hand-drawn glyphs and be
 * false outside them. Damaged files are made by changing one header field or cutting bytes off a
 * good font, and each must be refused with a message that names the trouble.
 */
#include "platform/raster/psf.h"

#include "testing/fixture_font.h"

#include <gtest/gtest.h>

#include <string>

namespace zigzo::testing {
namespace {

// Glyph `code` of the font as 16 lines of 8, '#' set: the form the fixture draws its glyphs in.
std::string glyphText(const Font& font, int code) {
    // For a 16-row font the text is 16 lines of 8 characters and a newline, 144 in all.
    std::string text;
    for (int y = 0; y < font.height; ++y) {
        for (int x = 0; x < 8; ++x)
            text += font.pixel(code, x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

// Uses the layout of glyphText, a newline after each row, so that the two compare as strings.
std::string drawn(const std::array<std::string_view, 16>& rows) {
    std::string text;
    for (auto row : rows)
        (text += row) += '\n';
    return text;
}

TEST(Psf, BothVersionsGiveTheFirst256GlyphsCodeForCode) {
    Psf2Header padded;
    padded.headerSize = 40; // a later header may be longer: the glyphs start where it says
    Psf2Header withTable;
    withTable.flags = 1; // a Unicode table follows the glyphs; the screen does not use it
    // More than the 256 glyphs that parsePsf keeps, so the surplus must not show up in rows.
    withTable.length = 300;
    auto tabled = psf2Bytes(withTable);
    // Bytes after the glyphs must be neither refused nor copied into rows.
    tabled.insert(tabled.end(), {0x41, 0xFF, 0x42, 0xFF});
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"PSF1, 256 glyphs", psf1Bytes(0)},
        {"PSF1, 512 glyphs", psf1Bytes(1)},
        {"PSF1 with a Unicode table flag", psf1Bytes(2)},
        {"PSF2", psf2Bytes()},
        {"PSF2, 40-byte header", psf2Bytes(padded)},
        {"PSF2, 300 glyphs and a Unicode table", tabled},
    };
    // One expected value serves every case, because the header differences must leave no trace in
    // the parsed font.
    const auto expected = fixtureGlyphs();
    for (const auto& c : cases) {
        const Font font = parsePsf(c.bytes);
        EXPECT_EQ(font.width, 8) << c.name;
        EXPECT_EQ(font.height, 16) << c.name;
        EXPECT_EQ(font.rows, expected) << c.name;
    }
}

TEST(Psf, PixelsReadBit7AsTheLeftmostAndNothingOutsideTheGlyph) {
    const Font font = fixtureFont();
    EXPECT_EQ(glyphText(font, 1), drawn(FixtureBlob));
    EXPECT_EQ(glyphText(font, 8), drawn(FixtureTrail));
    EXPECT_EQ(glyphText(font, 176), drawn(FixtureShade));
    // Glyph 0x80's first row is the code: only its leftmost pixel is set.
    EXPECT_TRUE(font.pixel(0x80, 0, 0));
    EXPECT_FALSE(font.pixel(0x80, 1, 0));
    // 0x41 is 0100 0001 in binary: bits 6 and 0 are columns 1 and 7.
    EXPECT_TRUE(font.pixel(0x41, 1, 0) && font.pixel(0x41, 7, 0) && !font.pixel(0x41, 0, 0));
    // Each probe breaks one limit by a single step: the code below 0 or at 256, the column at -1
    // or 8, the row at -1 or 16.
    for (auto [code, x, y] :
         {std::array{-1, 0, 0}, {256, 0, 0}, {219, -1, 0}, {219, 8, 0}, {219, 0, -1}, {219, 0, 16}})
        EXPECT_FALSE(font.pixel(code, x, y)) << code << " " << x << " " << y;
    // A default Font claims height 16 but has no rows, so the range test passes and only the check
    // against rows.size() stops the read.
    EXPECT_FALSE(Font{}.pixel(219, 0, 0)) << "a font without rows has no pixels";
}

TEST(Psf, OtherHeightsAreRead) {
    for (int height : {8, 14, 32}) {
        EXPECT_EQ(parsePsf(psf1Bytes(0, height)).rows, fixtureGlyphs(256, height)) << height;
        Psf2Header header;
        // At width 8 the bytes per glyph must equal the height, so both fields change together.
        header.height = header.charSize = static_cast<std::uint32_t>(height);
        EXPECT_EQ(parsePsf(psf2Bytes(header)).height, height);
    }
}

// Takes a plain function pointer, which a lambda without captures converts to, so each case can
// spell out its one change in place.
Psf2Header with(void (*change)(Psf2Header&)) {
    Psf2Header header;
    change(header);
    return header;
}

// Works on its own copy. The sizes in the cases count the header too: 4 + 256 * 16 - 1 = 4099
// bytes is one short for PSF1.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(Psf, DamagedFontsAreRefusedWithWhatIsWrong) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message; // a part of the error's message
    } cases[] = {
        {"empty", {}, "not a PSF font"},
        {"one byte", {0x36}, "not a PSF font"},
        {"bad magic", {0x37, 0x04, 0, 16}, "not a PSF font"},
        {"PSF2 magic cut short", {0x72, 0xB5, 0x4A}, "not a PSF font"},
        {"a gzip file", {0x1F, 0x8B, 8, 0}, "not a PSF font"},
        {"PSF1 header cut short", {0x36, 0x04, 0}, "PSF1 font header is cut short"},
        {"PSF1 without glyphs", {0x36, 0x04, 0, 16}, "cut short"},
        {"PSF1 one byte short", cut(psf1Bytes(), 4 + 256 * 16 - 1), "cut short"},
        {"PSF1 of 512 glyphs cut after 200", cut(psf1Bytes(1), 4 + 200 * 16), "cut short"},
        {"PSF1 height 0", {0x36, 0x04, 0, 0}, "height 0"},
        {"PSF2 header cut short", cut(psf2Bytes(), 31), "PSF2 font header is cut short"},
        {"PSF2 header size below 32", psf2Bytes(with([](Psf2Header& h) { h.headerSize = 16; })), "below 32"},
        {"PSF2 width 9", psf2Bytes(with([](Psf2Header& h) { h.width = 9; }), 0), "9 pixels wide"},
        {"PSF2 width 16",
         psf2Bytes(with([](Psf2Header& h) {
                       // Two bytes a row for 16 rows make 32, so this header agrees with itself
                       // and is refused for its width alone.
                       h.width = 16;
                       h.charSize = 32;
                   }),
                   0),
         "16 pixels wide"},
        {"PSF2 width 0", psf2Bytes(with([](Psf2Header& h) { h.width = 0; }), 0), "0 pixels wide"},
        {"PSF2 height 0", psf2Bytes(with([](Psf2Header& h) { h.height = h.charSize = 0; }), 0), "height 0"},
        {"PSF2 bytes a glyph not the height", psf2Bytes(with([](Psf2Header& h) { h.charSize = 17; })),
         "17 bytes a glyph"},
        {"PSF2 of 255 glyphs", psf2Bytes(with([](Psf2Header& h) { h.length = 255; })), "255 glyphs"},
        {"PSF2 of no glyphs", psf2Bytes(with([](Psf2Header& h) { h.length = 0; })), "0 glyphs"},
        {"PSF2 glyphs one byte short", cut(psf2Bytes(), 32 + 256 * 16 - 1), "cut short"},
        {"PSF2 header size beyond the file",
         psf2Bytes(with([](Psf2Header& h) { h.headerSize = 0xFFFFFFFF; }), 0), "cut short"},
        {"PSF2 header size that wraps with the glyphs",
         psf2Bytes(with([](Psf2Header& h) { h.headerSize = 0xFFFFF000; })), "cut short"},
        {"PSF2 huge height", psf2Bytes(with([](Psf2Header& h) { h.height = h.charSize = 0xFFFFFFFF; }), 0),
         "height"},
        {"PSF2 height just above the largest",
         psf2Bytes(with([](Psf2Header& h) { h.height = h.charSize = 65; }), 0), "height 65"},
        {"PSF2 huge glyph count, data short",
         psf2Bytes(with([](Psf2Header& h) { h.length = 0xFFFFFFFF; }), 100), "cut short"},
    };
    for (const auto& c : cases) {
        try {
            parsePsf(c.bytes);
            // Does not end the test, so the remaining cases still run after one is wrongly
            // accepted.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const FontError& error) {
            // Matching only a part of the message still shows that the intended check fired, not
            // an earlier one.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

} // namespace
} // namespace zigzo::testing
