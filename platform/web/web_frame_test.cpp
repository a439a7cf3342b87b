/*
 * Tests the hand-over on frames whose pixels encode their own position, so that a copy from the
 * wrong place shows in the values. packRect is checked pixel by pixel; both forms of changedCells
 * are first given a frame that fills `shown`, then an altered one, and then the same again, which
 * must yield nothing. The last test runs a real Raster into packRect and checks the colours that
 * come out.
 */
#include "platform/web/web_frame.h"

#include <gtest/gtest.h>

namespace zigzo::web {
namespace {

// A frame whose every byte tells where it is: pixel (x, y) holds x % 256, y % 256, x / 256, 255.
std::vector<std::uint8_t> markedFrame() {
    std::vector<std::uint8_t> frame(static_cast<size_t>(FrameWidth) * FrameHeight * 4);
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x) {
            std::uint8_t* p = &frame[(static_cast<size_t>(y) * FrameWidth + static_cast<size_t>(x)) * 4];
            p[0] = static_cast<std::uint8_t>(x % 256);
            p[1] = static_cast<std::uint8_t>(y % 256);
            // The width of 640 does not fit one byte, so the column is split: x 300 is stored as
            // 44 here and 1 in the third byte.
            p[2] = static_cast<std::uint8_t>(x / 256);
            p[3] = 255;
        }
    return frame;
}

TEST(WebFrame, OnlyTheRedrawnRectangleIsHandedOverRowByRow) {
    const auto frame = markedFrame();
    struct Case {
        PixelRect asked, copied;
    };
    // Each expected rectangle is what clipping leaves: {600, 390, 100, 100} ends at 640 and 400,
    // hence 40 by 10. The last three have no area on the frame and must come back as the default
    // rectangle.
    const Case cases[] = {
        {{0, 0, FrameWidth, FrameHeight}, {0, 0, FrameWidth, FrameHeight}},
        {{16 * 18, 16 * 11, 16 * 6, 16}, {288, 176, 96, 16}}, // "CRASH!" on row 12
        {{624, 384, 16, 16}, {624, 384, 16, 16}},             // the last cell
        {{600, 390, 100, 100}, {600, 390, 40, 10}},           // clipped at the right and the bottom
        {{-5, -3, 10, 10}, {0, 0, 5, 7}},                     // and at the left and the top
        {{0, 0, 0, 16}, {}},
        {{700, 0, 16, 16}, {}},
        {{0, 0, -4, 16}, {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Starts with three stale bytes, so the empty cases also prove that packRect clears its
        // output.
        std::vector<std::uint8_t> out(3, 9);
        const PixelRect got = packRect(frame, c.asked, out);
        EXPECT_EQ(got, c.copied) << "case " << i;
        // Stops the test on a wrong size, as the loops below index `out` by the returned
        // rectangle.
        ASSERT_EQ(out.size(), static_cast<size_t>(got.width) * got.height * 4) << "case " << i;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x) {
                const std::uint8_t* p =
                    &out[(static_cast<size_t>(y) * got.width + static_cast<size_t>(x)) * 4];
                // The source pixel is counted from the returned rectangle, not the asked one,
                // whose corner may lie off the frame.
                const int fx = got.x + x, fy = got.y + y;
                ASSERT_TRUE(p[0] == fx % 256 && p[1] == fy % 256 && p[2] == fx / 256 && p[3] == 255)
                    << "case " << i << " at " << x << "," << y;
            }
        ++i;
    }
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(packRect(std::span(frame).first(100), {0, 0, 16, 16}, out).empty()) << "a frame cut short";
    EXPECT_TRUE(out.empty());
}

// A step of play redraws the head's cell and the score's digit: the raster's box spans both, the
// canvas gets the two cells alone.
TEST(WebFrame, OnlyTheCellsThatChangedAreHandedOver) {
    const auto before = markedFrame();
    auto paint = [](std::vector<std::uint8_t>& frame, int row, int column) { // cell (row, column) from 0
        frame[(static_cast<size_t>(row * 16 + 7) * FrameWidth + static_cast<size_t>(column * 16 + 3)) * 4] ^=
            0xFF;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> painted;
        PixelRect redrawn;
        std::vector<PixelRect> handed;
    };
    // Rectangles are in pixels, painted cells in rows and columns: (11, 18) to (11, 20) become x
    // 288, y 176, width 48. In the third case row 6 has one cell only, so it cannot join the
    // two-cell block above it.
    const Case cases[] = {
        {"the head and the score",
         {{2, 11}, {13, 20}},
         {176, 32, 160, 192},
         {{176, 32, 16, 16}, {320, 208, 16, 16}}},
        {"a run along a row", {{11, 18}, {11, 19}, {11, 20}}, {0, 176, 640, 16}, {{288, 176, 48, 16}}},
        {"the same run on rows that follow",
         {{4, 1}, {4, 2}, {5, 1}, {5, 2}, {6, 1}},
         {0, 0, 640, 400},
         {{16, 64, 32, 32}, {16, 96, 16, 16}}},
        {"redrawn but the same", {}, {0, 0, 640, 400}, {}},
        {"a change outside the redrawn box is not looked at", {{20, 30}}, {0, 0, 160, 160}, {}},
        {"nothing redrawn", {{1, 1}}, {}, {}},
    };
    for (const Case& c : cases) {
        // Empty for each case, so the first call fills it and the second has a frame to compare
        // with.
        std::vector<std::uint8_t> shown;
        EXPECT_EQ(changedCells(before, {0, 0, 640, 400}, shown), (std::vector<PixelRect>{{0, 0, 640, 400}}))
            << c.what << ": the first frame goes whole";
        ASSERT_EQ(shown, before);
        auto after = before;
        for (const auto& [row, column] : c.painted)
            paint(after, row, column);
        EXPECT_EQ(changedCells(after, c.redrawn, shown), c.handed) << c.what;
        EXPECT_TRUE(changedCells(after, c.redrawn, shown).empty()) << c.what << ": taken into what is shown";
    }
    std::vector<std::uint8_t> shown;
    EXPECT_TRUE(changedCells(std::span(before).first(100), {0, 0, 16, 16}, shown).empty())
        << "a frame cut short";
}

// Given the raster's redrawn cells, only those are compared: the head and the score, not the box.
TEST(WebFrame, OnlyTheRedrawnCellsAreLookedAt) {
    const auto before = markedFrame();
    auto paint = [](std::vector<std::uint8_t>& frame, int index) {
        const int row = index / 40, column = index % 40;
        frame[(static_cast<size_t>(row * 16 + 7) * FrameWidth + static_cast<size_t>(column * 16 + 3)) * 4] ^=
            0xFF;
    };
    // cellIndex counts from 1: (3, 12) is row 2, column 11 from 0, index 91, at pixel (176, 32).
    const int score = cellIndex(3, 12), head = cellIndex(14, 21), between = cellIndex(8, 15);
    std::vector<std::uint8_t> shown;
    const std::vector<int> first{score, head};
    // The box runs from column 11 to 20 and row 2 to 13, so 10 by 12 cells, 160 by 192 pixels.
    EXPECT_EQ(changedCells(before, first, shown), (std::vector<PixelRect>{{176, 32, 160, 192}}))
        << "the first frame: the box of the cells redrawn";
    auto after = before;
    // Four cells are painted but three are listed below; `between` lies inside the box of the
    // others and must not be reported until it is listed itself.
    for (int index : {score, head, between, head + 1})
        paint(after, index);
    const std::vector<int> redrawn{score, head, head + 1};
    EXPECT_EQ(changedCells(after, redrawn, shown),
              (std::vector<PixelRect>{{176, 32, 16, 16}, {320, 208, 32, 16}}));
    EXPECT_TRUE(changedCells(after, redrawn, shown).empty()) << "taken into what is shown";
    EXPECT_EQ(changedCells(after, std::vector<int>{between}, shown),
              (std::vector<PixelRect>{{224, 112, 16, 16}}))
        << "the cell not redrawn was not looked at, so it still differs";
    // Below the first cell, just past the last (25 rows of 40 make 1000), and far beyond.
    const std::vector<int> outside{-1, 1000, 5000};
    EXPECT_TRUE(changedCells(after, outside, shown).empty()) << "cells off the screen";
}

TEST(WebFrame, TheRasterAndTheHandOverGiveThePixelsOfTheChangedCell) {
    Font font;
    // 256 glyphs of 16 rows, one byte a row. 0x81 sets the outermost bits, and each bit is drawn
    // two pixels wide, so the bars cover x 0-1 and 14-15.
    font.rows.assign(256 * 16, 0);
    for (int row = 0; row < 16; ++row)
        font.rows[static_cast<size_t>('A' * 16 + row)] = 0x81; // two bars
    Raster raster(font);
    Grid cells{};
    const Cursor cursor{};
    // Draws the empty grid first, so that the next draw reports just the cell altered in between.
    raster.draw(cells, cursor, {});
    cells[cellIndex(3, 5)] = {'A', {14, 1, false}};
    const PixelRect changed = raster.draw(cells, cursor, {});
    std::vector<std::uint8_t> out;
    ASSERT_EQ(packRect(raster.frame(), changed, out), (PixelRect{64, 32, 16, 16}));
    for (int x = 0; x < 16; ++x) {
        const bool bar = x < 2 || x >= 14;
        const std::uint8_t* p = &out[static_cast<size_t>(5 * 16 + x) * 4];
        EXPECT_EQ((p[0] << 16) | (p[1] << 8) | p[2], bar ? 0xFFFF55 : 0x0000AA) << "x " << x;
    }
}

} // namespace
} // namespace zigzo::web
