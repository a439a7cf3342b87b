/*
 * Turns the raw bytes of a PSF console font into a Font of 256 glyphs, or throws FontError. The
 * magic bytes choose the parser for the version, which checks its header before the shared glyph
 * copy checks that enough bytes remain. The result owns its rows, so it does not depend on the
 * input afterwards.
 */
#include "platform/raster/psf.h"

#include <string>

namespace zigzo {

namespace {

constexpr int GlyphsUsed = 256;
constexpr int MaxHeight = 64; // no console font is taller; keeps every size below small

// Has no bounds check: the PSF2 parser calls it after testing the header length. Bytes 20 01 00 00
// (hex) read as 0x120.
std::uint32_t readLe32(std::span<const std::uint8_t> bytes, size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Glyphs of one byte a row, `height` rows each, starting at `offset`.
Font takeGlyphs(std::span<const std::uint8_t> bytes, size_t offset, int height) {
    const size_t size = static_cast<size_t>(GlyphsUsed) * static_cast<size_t>(height);
    // An offset past the end is ruled out first, so the subtraction cannot wrap. Testing offset +
    // size instead could: 0xFFFFF000 + 4096 is 0 in a 32-bit size_t and would pass.
    if (offset > bytes.size() || bytes.size() - offset < size)
        throw FontError("the font's glyphs are cut short (" + std::to_string(bytes.size()) + " bytes, " +
                        std::to_string(offset + size) + " needed for 256 glyphs)");
    Font font;
    font.width = 8;
    font.height = height;
    font.rows.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    return font;
}

void checkHeight(std::uint64_t height) {
    if (height == 0 || height > MaxHeight)
        throw FontError("the font's glyph height " + std::to_string(height) + " is not between 1 and " +
                        std::to_string(MaxHeight));
}

Font parsePsf1(std::span<const std::uint8_t> bytes) {
    constexpr size_t HeaderSize = 4;
    if (bytes.size() < HeaderSize) throw FontError("the PSF1 font header is cut short");
    // Mode bit 0 (byte 2) says 512 glyphs instead of 256; either way the first 256 are codes 0-255.
    const int height = bytes[3];
    checkHeight(static_cast<std::uint64_t>(height));
    return takeGlyphs(bytes, HeaderSize, height);
}

Font parsePsf2(std::span<const std::uint8_t> bytes) {
    constexpr size_t HeaderSize = 32;
    if (bytes.size() < HeaderSize) throw FontError("the PSF2 font header is cut short");
    const std::uint32_t headerSize = readLe32(bytes, 8);
    const std::uint32_t length = readLe32(bytes, 16);
    const std::uint32_t charSize = readLe32(bytes, 20);
    const std::uint32_t height = readLe32(bytes, 24);
    const std::uint32_t width = readLe32(bytes, 28);
    if (headerSize < HeaderSize)
        throw FontError("the PSF2 header size " + std::to_string(headerSize) + " is below 32");
    if (width != 8)
        throw FontError("the font's glyphs are " + std::to_string(width) +
                        " pixels wide; the screen needs 8");
    // Must come before the cast to int below; a height of at most 64 fits.
    checkHeight(height);
    // A row 8 pixels wide takes one byte, and pixel() steps from glyph to glyph by the height, so
    // any other glyph size would misplace the glyphs.
    if (charSize != height)
        throw FontError("the font says " + std::to_string(charSize) + " bytes a glyph for " +
                        std::to_string(height) + " rows of 8 pixels");
    if (length < GlyphsUsed)
        throw FontError("the font has " + std::to_string(length) + " glyphs; the screen needs 256");
    return takeGlyphs(bytes, headerSize, static_cast<int>(height));
}

} // namespace

bool Font::pixel(int code, int x, int y) const {
    if (code < 0 || code >= GlyphsUsed || x < 0 || x >= 8 || y < 0 || y >= height) return false;
    const size_t at = static_cast<size_t>(code) * static_cast<size_t>(height) + static_cast<size_t>(y);
    // A Font built by hand may hold fewer rows than its height implies.
    if (at >= rows.size()) return false;
    // Column 0 shifts by 7 and column 7 by 0, so the row 0x41 sets columns 1 and 7.
    return (rows[at] >> (7 - x) & 1) != 0;
}

Font parsePsf(std::span<const std::uint8_t> bytes) {
    // The size tests come first so that no index passes the end of a short input.
    if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) return parsePsf1(bytes);
    if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A && bytes[3] == 0x86)
        return parsePsf2(bytes);
    throw FontError("not a PSF font (its first bytes are not a PSF1 or PSF2 magic number)");
}

} // namespace zigzo
