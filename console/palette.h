#pragma once
// The PC's 16 text colours as the VGA shows them, numbered as Attribute numbers them: one palette
// for every display (the window's and the page's pixels, the terminal's 24-bit colours).

#include <array>
#include <cstddef>
#include <cstdint>

namespace zigzo {

// 0xRRGGBB: 0 black, 1 blue, ... 6 brown (dark yellow with its green halved), ... 15 white.
inline constexpr std::array<std::uint32_t, 16> VgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct Rgb {
    int red;
    int green;
    int blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The red, green and blue of a PC colour; numbers beyond 15 use their low four bits, as the PC's
// attribute byte does.
constexpr Rgb vgaRgb(int pcColour) {
    const std::uint32_t rgb = VgaPalette[static_cast<std::size_t>(pcColour & 15)];
    return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xff), static_cast<int>(rgb & 0xff)};
}

} // namespace zigzo
