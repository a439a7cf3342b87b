#pragma once
// A small made-up PC font for the tests, built as PSF1 or PSF2 bytes so that the tests depend on no
// installed file. A few glyphs are drawn by hand (the ones the game's screens are made of); every other
// code gets a pattern of its own, so a glyph drawn from the wrong code shows.

#include "platform/raster/psf.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zigzo::testing {

// The hand-drawn glyphs, 16 rows of 8, '#' set.
inline constexpr std::array<std::string_view, 16> FixtureBlob = {
    "........", "........", ".######.", "#......#", "#.#..#.#", "#......#", "#......#", "#.####.#",
    "#..##..#", "#......#", "#......#", ".######.", "........", "........", "........", "........"};
inline constexpr std::array<std::string_view, 16> FixtureTrail = {
    "########", "########", "########", "########", "########", "########", "###..###", "##....##",
    "##....##", "###..###", "########", "########", "########", "########", "########", "########"};
inline constexpr std::array<std::string_view, 16> FixtureShade = {
    "...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#..",
    "...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#.."};

inline std::uint8_t rowBits(std::string_view row) {
    std::uint8_t bits = 0;
    for (char c : row)
        bits = static_cast<std::uint8_t>(bits << 1 | (c == '#' ? 1 : 0));
    return bits;
}

// `count` glyphs of `height` rows: 0 and 32 blank, 219 full, 1, 8 and 176 as drawn above (their first
// `height` rows), the rest a pattern whose first row is the code itself.
inline std::vector<std::uint8_t> fixtureGlyphs(int count = 256, int height = 16) {
    std::vector<std::uint8_t> rows(static_cast<size_t>(count) * static_cast<size_t>(height));
    for (int code = 0; code < count; ++code) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t bits =
                y == 0 ? static_cast<std::uint8_t>(code) : static_cast<std::uint8_t>(code * 37 + y * 11);
            const int drawnRow = y % 16;
            switch (code) {
            case 0:
            case 32:
                bits = 0;
                break;
            case 219:
                bits = 0xFF;
                break;
            case 1:
                bits = rowBits(FixtureBlob[static_cast<size_t>(drawnRow)]);
                break;
            case 8:
                bits = rowBits(FixtureTrail[static_cast<size_t>(drawnRow)]);
                break;
            case 176:
                bits = rowBits(FixtureShade[static_cast<size_t>(drawnRow)]);
                break;
            default:
                break;
            }
            rows[static_cast<size_t>(code * height + y)] = bits;
        }
    }
    return rows;
}

// PSF1: magic, mode (bit 0: 512 glyphs), bytes a glyph, glyphs.
inline std::vector<std::uint8_t> psf1Bytes(std::uint8_t mode = 0, int height = 16) {
    std::vector<std::uint8_t> bytes = {0x36, 0x04, mode, static_cast<std::uint8_t>(height)};
    const auto glyphs = fixtureGlyphs((mode & 1) ? 512 : 256, height);
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    return bytes;
}

struct Psf2Header {
    std::uint32_t version = 0;
    std::uint32_t headerSize = 32;
    std::uint32_t flags = 0;
    std::uint32_t length = 256;
    std::uint32_t charSize = 16;
    std::uint32_t height = 16;
    std::uint32_t width = 8;
};

// PSF2: magic, the header's fields, zero bytes up to headerSize, then `glyphCount` glyphs of the
// fixture (charSize bytes each; as many as the header says unless told otherwise).
inline std::vector<std::uint8_t> psf2Bytes(const Psf2Header& header = {}, int glyphCount = -1) {
    std::vector<std::uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
    for (std::uint32_t field : {header.version, header.headerSize, header.flags, header.length,
                                header.charSize, header.height, header.width})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(field >> shift));
    if (header.headerSize > 32 && header.headerSize < 4096) bytes.resize(header.headerSize, 0);
    const int count = glyphCount >= 0 ? glyphCount : static_cast<int>(header.length);
    const auto glyphs = fixtureGlyphs(count, static_cast<int>(header.charSize));
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    return bytes;
}

inline Font fixtureFont() {
    return parsePsf(psf1Bytes());
}

} // namespace zigzo::testing
