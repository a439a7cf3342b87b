#include "console/palette.h"

#include <gtest/gtest.h>

namespace zigzo {
namespace {

TEST(Palette, TheSixteenColoursAsTheVgaShowsThem) {
    // 0 black, 1 blue, ... 6 brown, ... 15 white.
    const std::uint32_t expected[16] = {0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa,
                                        0xaa5500, 0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55, 0x55ffff,
                                        0xff5555, 0xff55ff, 0xffff55, 0xffffff};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(VgaPalette[static_cast<std::size_t>(colour)], expected[colour]) << colour;
        const Rgb rgb = vgaRgb(colour);
        EXPECT_EQ(static_cast<std::uint32_t>(rgb.red << 16 | rgb.green << 8 | rgb.blue), expected[colour])
            << colour;
    }
    // Beyond 15, the low four bits, as the attribute byte has them.
    EXPECT_EQ(vgaRgb(16 + 6), (Rgb{0xaa, 0x55, 0x00}));
    EXPECT_EQ(vgaRgb(255), (Rgb{0xff, 0xff, 0xff}));
}

} // namespace
} // namespace zigzo
