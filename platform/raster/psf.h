#pragma once
// PC console fonts in the PSF format, version 1 or 2, uncompressed. Pure: the window reads the file
// through font_file.h (which gunzips it); the web page hands the bytes of an unpacked file straight here.
//
// PSF1: 2 magic bytes 0x36 0x04, a mode byte (bit 0: 512 glyphs instead of 256), the bytes per glyph
// (= its height, the glyphs being 8 wide), then the glyphs. PSF2: 4 magic bytes 0x72 0xB5 0x4A 0x86 and
// seven little-endian 32-bit fields (version, header size, flags, glyph count, bytes per glyph, height,
// width), then the glyphs at the header size. Either may be followed by a Unicode table, which the
// screen does not need: glyph N is code page 437 code N.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace zigzo {

struct Font {
    int width = 8; // only width 8 is accepted: one byte a glyph row
    int height = 16;
    std::vector<std::uint8_t>
        rows; // 256 glyphs x height bytes; glyph N at rows[N*height]; bit 7 = leftmost pixel

    // Whether pixel (x, y) of glyph `code` is set; false outside the glyph or the font.
    bool pixel(int code, int x, int y) const;
};

// A font file that is damaged, cut short or of a shape the screen cannot show. The message says what.
struct FontError : std::runtime_error {
    using runtime_error::runtime_error;
};

// Reads a PSF1 or PSF2 font that has at least 256 glyphs and keeps the first 256. Throws FontError on
// anything damaged or short; never reads outside `bytes`.
Font parsePsf(std::span<const std::uint8_t> bytes);

} // namespace zigzo
