// Where the frame goes in windows of many sizes, in both shapes.

#include "platform/window/layout.h"

#include <gtest/gtest.h>

namespace zigzo {
namespace {

TEST(WindowLayout, WholeFactorsLetterboxed) {
    using enum Aspect;
    const struct {
        int width, height;
        Aspect aspect;
        FrameArea area;
    } cases[] = {
        {640, 400, SquarePixels, {0, 0, 640, 400}},
        {1280, 800, SquarePixels, {0, 0, 1280, 800}},
        {1279, 800, SquarePixels, {319, 200, 640, 400}}, // one pixel short of 2: 1, centred
        {1920, 1080, SquarePixels, {320, 140, 1280, 800}},
        {3840, 2160, SquarePixels, {320, 80, 3200, 2000}},
        {700, 2000, SquarePixels, {30, 800, 640, 400}},
        // 4:3: font pixels w x h with w / h near 5 / 3 (frame pixels w/2 x h).
        {640, 400, Pc4x3, {0, 0, 640, 400}},        // 2 x 1: the smallest is 16:10 still
        {1920, 1080, Pc4x3, {480, 140, 960, 800}},  // 3 x 2
        {1600, 1200, Pc4x3, {0, 0, 1600, 1200}},    // 5 x 3: exactly 4:3
        {2560, 1600, Pc4x3, {160, 0, 2240, 1600}},  // 7 x 4
        {3840, 2160, Pc4x3, {640, 80, 2560, 2000}}, // 8 x 5
        {1000, 1200, Pc4x3, {20, 200, 960, 800}},   // too narrow for 5 x 3: 3 x 2
        // Smaller than the smallest whole size: shrunk to fit, in the mode's shape.
        {320, 200, SquarePixels, {0, 0, 320, 200}},
        {320, 400, SquarePixels, {0, 100, 320, 200}},
        {320, 240, Pc4x3, {0, 0, 320, 240}},
        {1, 1, SquarePixels, {0, 0, 1, 1}},
        {0, 400, SquarePixels, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const FrameArea area = frameArea(c.width, c.height, c.aspect);
        EXPECT_EQ(area, c.area) << "case " << i << ": " << area.x << "," << area.y << " " << area.width << "x"
                                << area.height;
        EXPECT_LE(area.x + area.width, c.width) << "case " << i;
        EXPECT_LE(area.y + area.height, c.height) << "case " << i;
    }
}

TEST(WindowLayout, FirstWindowSize) {
    EXPECT_EQ(windowScaleFor(1920, 1032), 2);
    EXPECT_EQ(windowScaleFor(3840, 2112), 5);
    EXPECT_EQ(windowScaleFor(1024, 720), 1);
    EXPECT_EQ(windowScaleFor(300, 200), 1) << "never below 1";
}

} // namespace
} // namespace zigzo
