// Where the frame goes in windows of many sizes, in both shapes and both cell widths.

#include "platform/window/layout.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zigzo {
namespace {

constexpr int Nine = 720; // the frame of 9-dot cells

TEST(WindowLayout, WholeFactorsLetterboxed) {
    using enum Aspect;
    const struct {
        int width, height;
        Aspect aspect;
        int frameWidth;
        FrameArea area;
    } cases[] = {
        {640, 400, SquarePixels, FrameWidth, {0, 0, 640, 400}},
        {1280, 800, SquarePixels, FrameWidth, {0, 0, 1280, 800}},
        {1279, 800, SquarePixels, FrameWidth, {319, 200, 640, 400}}, // one pixel short of 2: 1, centred
        {1920, 1080, SquarePixels, FrameWidth, {320, 140, 1280, 800}},
        {3840, 2160, SquarePixels, FrameWidth, {320, 80, 3200, 2000}},
        {700, 2000, SquarePixels, FrameWidth, {30, 800, 640, 400}},
        {1920, 1080, SquarePixels, Nine, {240, 140, 1440, 800}},
        {720, 400, SquarePixels, Nine, {0, 0, 720, 400}},
        // 4:3 with whole pixels per dot both ways: 5 x 3 for 8 dots, 3 x 2 for 9 (1.35:1).
        {1600, 1200, Pc4x3, FrameWidth, {0, 0, 1600, 1200}},
        {2560, 1440, Pc4x3, FrameWidth, {480, 120, 1600, 1200}},
        {1920, 1080, Pc4x3, Nine, {420, 140, 1080, 800}},
        // Whole columns, rows of two heights spread evenly.
        {640, 480, Pc4x3, FrameWidth, {0, 0, 640, 480}},       // 2 pixels a dot
        {1366, 768, Pc4x3, FrameWidth, {203, 24, 960, 720}},   // 3
        {1920, 1080, Pc4x3, FrameWidth, {320, 60, 1280, 960}}, // 4
        {3840, 2160, Pc4x3, FrameWidth, {480, 0, 2880, 2160}}, // 9: 5 x 3 would be half as wide
        {1000, 1200, Pc4x3, FrameWidth, {20, 240, 960, 720}},  // too narrow for 5 x 3
        {2560, 1440, Pc4x3, Nine, {380, 45, 1800, 1350}},      // 5 a dot: 3 x 2 would be 1080 wide
        {720, 540, Pc4x3, Nine, {0, 0, 720, 540}},
        // Whole rows, columns of two widths.
        {640, 400, Pc4x3, FrameWidth, {53, 0, 533, 400}},
        {720, 400, Pc4x3, Nine, {93, 0, 533, 400}},
        // 4:3 in whole pixels: the most rows that fit, and the width nearest 4:3 for them.
        {640, 400, Pc4x3WholePixels, FrameWidth, {0, 0, 640, 400}},         // 2 x 1, 1.60:1
        {1366, 768, Pc4x3WholePixels, FrameWidth, {363, 184, 640, 400}},    // 2 x 1
        {1920, 1080, Pc4x3WholePixels, FrameWidth, {480, 140, 960, 800}},   // 3 x 2, 1.20:1
        {2560, 1440, Pc4x3WholePixels, FrameWidth, {480, 120, 1600, 1200}}, // 5 x 3, 4:3
        {1920, 1080, Pc4x3WholePixels, Nine, {420, 140, 1080, 800}},        // 3 x 2, 1.35:1
        {1366, 768, Pc4x3WholePixels, Nine, {323, 184, 720, 400}},          // 2 x 1, 1.80:1
        {1000, 1200, Pc4x3WholePixels, FrameWidth, {20, 0, 960, 1200}},     // 3 x 3: too narrow for 5
        // Smaller than one pixel per dot: shrunk to fit, in the mode's shape.
        {320, 200, SquarePixels, FrameWidth, {0, 0, 320, 200}},
        {320, 400, SquarePixels, FrameWidth, {0, 100, 320, 200}},
        {320, 240, Pc4x3, FrameWidth, {0, 0, 320, 240}},
        {320, 240, Pc4x3WholePixels, FrameWidth, {0, 0, 320, 240}},
        {1, 1, SquarePixels, FrameWidth, {0, 0, 1, 1}},
        {0, 400, SquarePixels, FrameWidth, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const FrameArea area = frameArea(c.width, c.height, c.aspect, c.frameWidth);
        EXPECT_EQ(area, c.area) << "case " << i << ": " << area.x << "," << area.y << " " << area.width << "x"
                                << area.height;
        EXPECT_LE(area.x + area.width, c.width) << "case " << i;
        EXPECT_LE(area.y + area.height, c.height) << "case " << i;
    }
}

// The 4:3 shape in every window from one frame up to 4K, for both cell widths: within 2 % of 4:3,
// inside the window, centred, never below one pixel per dot, and never much smaller than the
// largest 4:3 that fits.
TEST(WindowLayout, FourThirdsWhateverTheWindow) {
    for (const int frameWidth : {FrameWidth, Nine}) {
        for (int height = FrameHeight; height <= 2160; height += 7) {
            for (int width = frameWidth; width <= 3840; width += 13) {
                const FrameArea area = frameArea(width, height, Aspect::Pc4x3, frameWidth);
                const std::string where = std::to_string(frameWidth) + " in " + std::to_string(width) + "x" +
                                          std::to_string(height);
                ASSERT_LE(std::abs(3 * area.width - 4 * area.height) * 50, 4 * area.height) << where;
                ASSERT_LE(area.width, width) << where;
                ASSERT_LE(area.height, height) << where;
                ASSERT_EQ(area.x, (width - area.width) / 2) << where;
                ASSERT_EQ(area.y, (height - area.height) / 2) << where;
                ASSERT_GE(area.width, frameWidth / 2) << where;
                ASSERT_GE(area.height, FrameHeight) << where;
                ASSERT_GE(4 * area.width, 3 * std::min(width, 4 * height / 3)) << where;
            }
        }
    }
}

TEST(WindowLayout, FirstWindowSize) {
    EXPECT_EQ(windowScaleFor(1920, 1032), 2);
    EXPECT_EQ(windowScaleFor(3840, 2112), 5);
    EXPECT_EQ(windowScaleFor(1024, 720), 1);
    EXPECT_EQ(windowScaleFor(300, 200), 1) << "never below 1";
    EXPECT_EQ(windowScaleFor(3840, 2112, Nine), 5);
    EXPECT_EQ(windowScaleFor(3599, 2112, Nine), 4);
}

TEST(WindowLayout, WindowSizesOfTheScaleKeys) {
    using enum Aspect;
    EXPECT_EQ(windowSizeFor(1, SquarePixels), (WindowSize{640, 400}));
    EXPECT_EQ(windowSizeFor(3, SquarePixels, Nine), (WindowSize{2160, 1200}));
    EXPECT_EQ(windowSizeFor(1, Pc4x3), (WindowSize{640, 400})) << "never below one frame";
    EXPECT_EQ(windowSizeFor(2, Pc4x3), (WindowSize{1067, 800}));
    EXPECT_EQ(windowSizeFor(3, Pc4x3, Nine), (WindowSize{1600, 1200}));
    EXPECT_EQ(windowSizeFor(0, SquarePixels), (WindowSize{640, 400}));
    // Each size is its own scale again, and a size between two is the lower.
    for (const Aspect aspect : {SquarePixels, Pc4x3})
        for (const int frameWidth : {FrameWidth, Nine})
            for (int scale = 1; scale <= 6; ++scale) {
                const WindowSize size = windowSizeFor(scale, aspect, frameWidth);
                EXPECT_EQ(scaleOfWindow(size.width, size.height, aspect, frameWidth), scale);
                EXPECT_EQ(scaleOfWindow(size.width + 100, size.height + 399, aspect, frameWidth), scale);
            }
    EXPECT_EQ(scaleOfWindow(300, 200, SquarePixels), 1);
}

TEST(WindowLayout, TheShapeNamedForTheTitle) {
    using enum Aspect;
    const struct {
        Aspect aspect;
        FrameArea frame;
        const char* note;
    } cases[] = {
        {SquarePixels, {0, 0, 1280, 800}, ""},
        {Pc4x3, {203, 24, 960, 720}, "4:3"},
        {Pc4x3WholePixels, {480, 120, 1600, 1200}, "4:3 in whole pixels, 1.33:1"},
        {Pc4x3WholePixels, {480, 140, 960, 800}, "4:3 in whole pixels, 1.20:1 (10 % narrower)"},
        {Pc4x3WholePixels, {0, 0, 640, 400}, "4:3 in whole pixels, 1.60:1 (20 % wider)"},
        {Pc4x3WholePixels, {420, 140, 1080, 800}, "4:3 in whole pixels, 1.35:1 (1 % wider)"},
        {Pc4x3WholePixels, {}, "4:3 in whole pixels"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shapeNote(c.aspect, c.frame), c.note) << c.frame.width << "x" << c.frame.height;
}

} // namespace
} // namespace zigzo
