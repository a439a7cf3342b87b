// The window backend on SDL's offscreen video driver (no display needed): presenting only what
// changed, the frame read back from the renderer, blinking while waiting, the break and the key queue.
// main/window_program_test.cpp plays whole games in it.

#include "platform/window/window_platform.h"

#include "console/keyboard.h"
#include "platform/clock.h"
#include "platform/window/screenshot.h"
#include "testing/png_reading.h"
#include "testing/scratch_dir.h"
#include "testing/window_testing.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace zigzo {
namespace {

using namespace zigzo::testing;

// A blank screen with one character at row 3, column 5, in colour 14 on 0. Two such grids that
// differ only in code differ in exactly one cell, so a test can name the rectangle that must be
// redrawn.
Grid gridWith(std::uint8_t code, bool blink = false) {
    Grid cells;
    cells.fill(Cell{});
    // Rows and columns count from 1. At 16 x 16 window pixels a cell in the 640 x 400 frame, this
    // one starts at x = (5 - 1) * 16 = 64 and y = (3 - 1) * 16 = 32, the numbers the tests below
    // expect.
    cells[static_cast<size_t>(cellIndex(3, 5))] = {code, {14, 0, blink}};
    return cells;
}

TEST(WindowPlatform, PresentsOnlyWhatChangedAndRedrawsOnRequest) {
    WindowPlatform window(testFont(), offscreen());
    EXPECT_EQ(window.framesPresented(), 0) << "nothing before the first grid";
    window.present(gridWith('A'), Cursor{});
    EXPECT_EQ(window.framesPresented(), 1);
    window.present(gridWith('A'), Cursor{});
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(window.framesPresented(), 1) << "the same grid again: no frame";
    EXPECT_EQ(window.lastPresented(), (FrameArea{0, 0, 640, 400})) << "the first frame: all of it";
    window.present(gridWith('B'), Cursor{});
    EXPECT_EQ(window.framesPresented(), 2);
    // Where the renderer keeps the frame (SDL 2's software renderer, not sdl2-compat's), one cell
    // changed is one cell presented; elsewhere every frame is whole.
    SDL_version version{};
    SDL_GetVersion(&version);
    EXPECT_EQ(window.keepsFrame(), version.patch < 50)
        << "SDL " << int{version.major} << "." << int{version.minor} << "." << int{version.patch};
    EXPECT_EQ(window.lastPresented(),
              (window.keepsFrame() ? FrameArea{64, 32, 16, 16} : FrameArea{0, 0, 640, 400}));
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('B'), {}), window.area()), "")
        << "only the changed cell was uploaded, over the frame before";

    pushKeyDown(SDLK_F10); // the shape changes: the same frame drawn again, 4:3
    EXPECT_EQ(window.readKey(), std::nullopt) << "F10 is the window's key, not the game's";
    EXPECT_EQ(window.framesPresented(), 3);
    EXPECT_EQ(window.aspect(), Aspect::Pc4x3);
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('B'), {}), window.area()), "");
}

TEST(WindowPlatform, ResizedTheFrameIsDrawnAgainScaledAndCentred) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('R'), Cursor{});
    const std::int64_t before = window.framesPresented();
    SDL_SetWindowSize(window.sdlWindow(), 1300, 830);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(window.framesPresented(), before + 1) << "one frame for the new size";
    EXPECT_EQ(window.area(), (FrameArea{10, 15, 1280, 800}));
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('R'), {}), window.area()), "");
    window.present(gridWith('S'), Cursor{}); // and the next step only rescales its own cell
    EXPECT_EQ(window.lastPresented(),
              (window.keepsFrame() ? FrameArea{10 + 128, 15 + 64, 32, 32} : FrameArea{0, 0, 1300, 830}));
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('S'), {}), window.area()), "");
}

// Every cell all in one colour, neighbours differing (ink and paper alike, whatever the font):
// cells measurable from pixels.
Grid patchwork() {
    Grid cells;
    for (int index = 0; index < ScreenRows * ScreenColumns; ++index) {
        // Adding the row number keeps vertical neighbours apart as well: one step right adds 1 and
        // one step down adds 41, which is 6 modulo 7, so neither lands on the same colour. Cell 0
        // gets 1, cell 1 gets 2 and cell 40 below it gets 7. Colour 0 is never used, so the black
        // border cannot be mistaken for a cell.
        const auto colour = static_cast<std::uint8_t>(1 + (index + index / 40) % 7);
        cells[static_cast<size_t>(index)] = {' ', {colour, colour, false}};
    }
    return cells;
}

// The lengths of the runs of one colour along a line of the window: `count` pixels from x, y by dx, dy.
std::vector<int> runs(const WindowPixels& shown, int x, int y, int dx, int dy, int count) {
    // The whole line must lie inside the picture, as nothing here checks the bounds. A count of 0
    // gives no runs.
    std::vector<int> lengths;
    // Reads pixel i of the line as its R, G and B bytes; alpha is left out of the comparison. The
    // offset is (row * width + column) * 4, as the rows follow each other without padding.
    const auto at = [&](int i) {
        const size_t offset = (static_cast<size_t>(y + i * dy) * static_cast<size_t>(shown.width) +
                               static_cast<size_t>(x + i * dx)) *
                              4;
        return std::vector<std::uint8_t>(shown.rgba.begin() + static_cast<std::ptrdiff_t>(offset),
                                         shown.rgba.begin() + static_cast<std::ptrdiff_t>(offset) + 3);
    };
    for (int i = 0; i < count; ++i) {
        if (i == 0 || at(i) != at(i - 1))
            lengths.push_back(1);
        else
            ++lengths.back();
    }
    return lengths;
}

// Measures the shape from what was drawn instead of trusting area(): the patchwork gives every
// cell a visible edge, so the runs of colour along one row and one column of pixels are the widths
// and heights of the cells.
TEST(WindowPlatform, FourThirdsMeasuredFromThePixels) {
    const struct {
        int width, height;
        CellWidth cellWidth;
        bool wholeDots; // whole pixels per font dot both ways
    } cases[] = {
        {640, 480, CellWidth::EightDots, false},   {1366, 768, CellWidth::EightDots, false},
        {1920, 1080, CellWidth::EightDots, false}, {2560, 1440, CellWidth::EightDots, true},
        {1366, 768, CellWidth::NineDots, false},   {1920, 1080, CellWidth::NineDots, true},
        {2560, 1440, CellWidth::NineDots, false},
    };
    for (const auto& c : cases) {
        WindowOptions options = offscreen();
        options.aspect = Aspect::Pc4x3;
        options.cellWidth = c.cellWidth;
        WindowPlatform window(testFont(), options);
        SDL_SetWindowSize(window.sdlWindow(), c.width, c.height);
        window.present(patchwork(), Cursor{});
        // Takes the size change queued above, so that the pixels and the area read next belong to
        // the new size.
        EXPECT_EQ(window.readKey(), std::nullopt);
        const WindowPixels shown = window.readPixels();
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  (c.cellWidth == CellWidth::NineDots ? ", 9 dots" : ", 8 dots");
        // The size has to be right before anything is measured, because runs() computes its
        // offsets from it and the area below is laid out for it.
        ASSERT_EQ(shown.width, c.width) << where;
        ASSERT_EQ(shown.height, c.height) << where;
        const FrameArea area = window.area();
        EXPECT_EQ(firstDifference(shown, expectedFrame(patchwork(), {}, {}, c.cellWidth), area), "") << where;
        // From the pixels: 40 cells across, 25 down, of two neighbouring sizes at most, 4:3 overall.
        const std::vector<int> across = runs(shown, area.x, area.y + area.height / 2, 1, 0, area.width);
        const std::vector<int> down = runs(shown, area.x + area.width / 2, area.y, 0, 1, area.height);
        // Exactly one run per cell. A cell lost in scaling, or a blended colour at an edge, would
        // change the count. It also guarantees that the minimum and maximum below are taken over
        // something.
        ASSERT_EQ(across.size(), 40u) << where;
        ASSERT_EQ(down.size(), 25u) << where;
        const auto [narrow, wide] = std::ranges::minmax(across);
        const auto [low, high] = std::ranges::minmax(down);
        // When the frame's size is no multiple of 40 or 25, the leftover pixels must be spread so
        // that cells differ by one pixel at most. 25 rows in 480 pixels, for instance, can only be
        // a mix of 19 and 20.
        EXPECT_LE(wide - narrow, 1) << where;
        EXPECT_LE(high - low, 1) << where;
        if (c.wholeDots) {
            EXPECT_EQ(narrow, wide) << where;
            EXPECT_EQ(low, high) << where;
        }
        int frameWidth = 0, frameHeight = 0;
        for (int n : across)
            frameWidth += n;
        for (int n : down)
            frameHeight += n;
        // Allows 2 percent off 4:3, in whole numbers. For a frame 480 high, 4 * 480 = 1920, so 3 *
        // width may differ from it by 38, which lets widths from 628 to 652 pass. Whole pixels per
        // dot cannot always hit the ratio exactly.
        EXPECT_LE(std::abs(3 * frameWidth - 4 * frameHeight) * 50, 4 * frameHeight)
            << where << ": " << frameWidth << " x " << frameHeight;
        // Black around it.
        EXPECT_EQ(runs(shown, 0, area.y, 1, 0, area.x + 1).size(), area.x > 0 ? 2u : 1u) << where;
    }
}

// In the 4:3 shape, with dots of two sizes, a step still sends only the pixels of the cells that
// changed, and they are the pixels the whole frame stretched would have.
TEST(WindowPlatform, FourThirdsPresentsOnlyTheChangedCells) {
    const struct {
        int width, height;
        CellWidth cellWidth;
    } sizes[] = {
        {1067, 800, CellWidth::EightDots},
        {1366, 768, CellWidth::EightDots},
        {1920, 1080, CellWidth::EightDots},
        {1366, 768, CellWidth::NineDots},
    };
    const struct {
        int column, row; // from 1
    } cells[] = {{1, 1}, {40, 25}, {17, 11}, {40, 1}};
    for (const auto& size : sizes) {
        WindowOptions options = offscreen();
        options.aspect = Aspect::Pc4x3;
        options.cellWidth = size.cellWidth;
        WindowPlatform window(testFont(), options);
        SDL_SetWindowSize(window.sdlWindow(), size.width, size.height);
        Grid grid = patchwork();
        window.present(grid, Cursor{});
        EXPECT_EQ(window.readKey(), std::nullopt);
        const FrameArea area = window.area();
        for (const auto& at : cells) {
            const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                      (size.cellWidth == CellWidth::NineDots ? " 9 dots" : "") + ", cell " +
                                      std::to_string(at.column) + "," + std::to_string(at.row);
            grid[static_cast<size_t>(cellIndex(at.row, at.column))] = {0xDB, {15, 0, false}};
            window.present(grid, Cursor{});
            const FrameArea sent = window.lastPresented();
            // One cell of the frame: about area / 40 across and area / 25 down, whole dots
            // rounded up; the whole frame where the renderer does not keep it (sdl2-compat).
            if (window.keepsFrame()) {
                EXPECT_LE(sent.width, area.width / ScreenColumns + 2) << where;
                EXPECT_LE(sent.height, area.height / ScreenRows + 2) << where;
                EXPECT_GE(sent.width, area.width / ScreenColumns - 1) << where;
                EXPECT_GE(sent.x, area.x + (at.column - 1) * area.width / ScreenColumns - 2) << where;
                EXPECT_GE(sent.y, area.y + (at.row - 1) * area.height / ScreenRows - 2) << where;
            }
            EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(grid, {}, {}, size.cellWidth), area),
                      "")
                << where;
        }
    }
}

// Walks one window through F9, F7 and F8 in sequence, each step starting from the size the one
// before left. Every key is followed by a readKey(), which is what carries it out and must not
// hand it to the game.
TEST(WindowPlatform, TheCellWidthAndScaleKeys) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('W'), Cursor{});
    const auto size = [&] {
        WindowSize shown;
        SDL_GetWindowSize(window.sdlWindow(), &shown.width, &shown.height);
        return shown;
    };
    ASSERT_EQ(size(), (WindowSize{640, 400}));
    pushKeyDown(SDLK_F9); // 9-dot cells: the window at scale 1 stays at scale 1, 720 wide
    EXPECT_EQ(window.readKey(), std::nullopt) << "F9 is the window's key";
    EXPECT_EQ(window.cellWidth(), CellWidth::NineDots);
    EXPECT_EQ(size(), (WindowSize{720, 400}));
    EXPECT_EQ(window.area(), (FrameArea{0, 0, 720, 400}));
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('W'), {}, {}, CellWidth::NineDots),
                              window.area()),
              "");
    window.present(gridWith('V'), Cursor{}); // the next cell drawn in the new texture
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('V'), {}, {}, CellWidth::NineDots),
                              window.area()),
              "");

    // 1500 x 850 holds the 720 x 400 frame twice (1440 x 800) with some room over. The resize is
    // queued before F7, so the key steps down from that size.
    SDL_SetWindowSize(window.sdlWindow(), 1500, 850); // scale 2, by hand
    pushKeyDown(SDLK_F7);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(size(), (WindowSize{720, 400})) << "down to scale 1";
    EXPECT_EQ(window.windowedSize(), (WindowSize{720, 400}));
    pushKeyDown(SDLK_F7);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(size(), (WindowSize{720, 400})) << "never below 1";
    // Scale 2 would need 1440 x 800, more than the display in both directions, so the key must
    // leave the size alone.
    pushKeyDown(SDLK_F8); // the offscreen display (1024 x 768) has no room for scale 2
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(size(), (WindowSize{720, 400}));
    pushKeyDown(SDLK_F9);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(window.cellWidth(), CellWidth::EightDots);
    EXPECT_EQ(size(), (WindowSize{640, 400}));
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('V'), {}), window.area()), "");
}

// Left to the window, the cells are the VGA's 9 dots wide where the first window shows them at the
// scale 8-dot ones would have; a cell width asked for always wins. (The offscreen display is 1024 x 768.)
TEST(WindowPlatform, NineDotCellsWhereTheFirstWindowShowsThemAsLarge) {
    const struct {
        const char* what;
        std::optional<CellWidth> asked;
        std::optional<WindowSize> kept;
        int scale;
        CellWidth cells;
        WindowSize window;
    } cases[] = {
        {"the display's largest", std::nullopt, std::nullopt, 0, CellWidth::NineDots, {720, 400}},
        {"a kept size with room", std::nullopt, WindowSize{1000, 700}, 0, CellWidth::NineDots, {1000, 700}},
        {"a kept size too narrow for 720",
         std::nullopt,
         WindowSize{700, 400},
         0,
         CellWidth::EightDots,
         {700, 400}},
        {"scale 2 fits only 8 dots", std::nullopt, std::nullopt, 2, CellWidth::EightDots, {1280, 800}},
        {"the player's 8", CellWidth::EightDots, WindowSize{1000, 700}, 0, CellWidth::EightDots, {1000, 700}},
        {"the player's 9", CellWidth::NineDots, WindowSize{700, 400}, 0, CellWidth::NineDots, {720, 400}},
    };
    for (const auto& c : cases) {
        WindowOptions options = offscreen(c.scale);
        options.cellWidth = c.asked;
        options.size = c.kept;
        WindowPlatform window(testFont(), options);
        EXPECT_EQ(window.cellWidth(), c.cells) << c.what;
        WindowSize shown;
        SDL_GetWindowSize(window.sdlWindow(), &shown.width, &shown.height);
        EXPECT_EQ(shown, c.window) << c.what << ": " << shown.width << "x" << shown.height;
    }
}

// The scale of 0 lets the window choose its own size when the kept one is refused. With 9-dot
// cells on the 1024 x 768 display that is 720 x 400, since twice that does not fit.
TEST(WindowPlatform, AKeptSizeIsTakenWhereItFits) {
    WindowOptions options = offscreen(0);
    options.size = WindowSize{900, 500};
    options.cellWidth = CellWidth::NineDots;
    options.aspect = Aspect::Pc4x3;
    {
        WindowPlatform window(testFont(), options);
        int width = 0, height = 0;
        SDL_GetWindowSize(window.sdlWindow(), &width, &height);
        EXPECT_EQ((WindowSize{width, height}), (WindowSize{900, 500}));
        EXPECT_EQ(window.aspect(), Aspect::Pc4x3);
        EXPECT_EQ(window.windowedSize(), (WindowSize{900, 500}));
    }
    // 700 would be wide enough for the 640 of 8-dot cells. It is refused here because the smallest
    // size follows the cell width chosen in the options.
    for (const WindowSize kept : {WindowSize{5000, 500}, WindowSize{700, 400}}) { // too big; below 720
        options.size = kept;
        WindowPlatform window(testFont(), options);
        int width = 0, height = 0;
        SDL_GetWindowSize(window.sdlWindow(), &width, &height);
        EXPECT_EQ((WindowSize{width, height}), (WindowSize{720, 400})) << kept.width;
    }
}

// How often the text's blink phase, or the cursor's, flips after `fromMs` up to `toMs`.
int flipsBetween(std::int64_t fromMs, std::int64_t toMs, bool cursor) {
    int flips = 0;
    for (std::int64_t ms = fromMs + 1; ms <= toMs; ++ms) {
        const BlinkPhase before = blinkPhaseAt(ms - 1), now = blinkPhaseAt(ms);
        flips += cursor ? before.cursorShown != now.cursorShown : before.textShown != now.textShown;
    }
    return flips;
}

// On the window's own clock: a frame at each flip of what blinks, and none else.
TEST(WindowPlatform, BlinkKeepsTimeWhileWaitingAndNothingElseWakesIt) {
    TestClock clock;
    WindowOptions options = offscreen();
    options.clock = &clock;
    WindowPlatform window(testFont(), options);
    window.present(gridWith('A'), Cursor{});
    const int waitsBefore = clock.waits();
    const std::int64_t start = clock.ms();
    window.waitFor(window.ticksSinceMidnight() + 6); // a third of a second, nothing blinks
    EXPECT_EQ(window.framesPresented(), 1);
    EXPECT_GE(clock.ms() - start, 5 * 55) << "the wait lasted until its tick";
    EXPECT_LE(clock.waits() - waitsBefore, 2) << "one sleep to the tick";

    window.present(gridWith('A', true), Cursor{});
    std::int64_t before = window.framesPresented(), from = clock.ms();
    window.waitFor(window.ticksSinceMidnight() + 19); // about a second: four or five edges
    const int blinks = flipsBetween(from, clock.ms(), false);
    EXPECT_EQ(window.framesPresented() - before, blinks);
    EXPECT_GE(blinks, 4);

    const Cursor cursor{10, 10, true}; // the cursor blinks twice as fast
    window.present(gridWith('A'), cursor);
    before = window.framesPresented();
    from = clock.ms();
    window.waitFor(window.ticksSinceMidnight() + 19);
    const int cursorBlinks = flipsBetween(from, clock.ms(), true);
    EXPECT_EQ(window.framesPresented() - before, cursorBlinks);
    EXPECT_GE(cursorBlinks, 8);
}

TEST(WindowPlatform, KeysWakeTheWaitAndTheQueueIsBounded) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    pushText("Zz");
    pushKeyDown(SDLK_LEFT);
    // Without a limit this would sleep for good if the waiting events did not end it, so a failure
    // here shows as a hang.
    window.waitFor(std::nullopt); // returns: keys wait
    // The scan code names the key, not the character: Z and z both carry 44. The arrow types no
    // character, so its code is 0 and only the scan code tells it apart.
    EXPECT_EQ(window.readKey(), (KeyPress{'Z', 44}));
    EXPECT_EQ(window.readKey(), (KeyPress{'z', 44}));
    EXPECT_EQ(window.readKey(), (KeyPress{0, scan::Left}));
    EXPECT_EQ(window.readKey(), std::nullopt);

    for (size_t i = 0; i < KeyQueue::Limit + 500; ++i)
        pushText("X");
    // Pushed last, when the keys before it have already overfilled the queue. The first readKey()
    // below takes all the events in one go, so the queue really is full when the break arrives.
    pushQuit();
    size_t keys = 0;
    KeyPress last{};
    while (const auto key = window.readKey()) {
        ++keys;
        last = *key;
    }
    EXPECT_EQ(keys, KeyQueue::Limit + 1) << "the overflow is dropped, the break's key gets in";
    EXPECT_EQ(last, BreakKey);
    EXPECT_TRUE(window.breakPressed()) << "the break is never dropped";
    // The loop above has emptied the queue, so only the break's mark can end this wait. Asking
    // breakPressed() must therefore not clear it.
    window.waitFor(std::nullopt); // returns at once with the break marked
}

TEST(WindowPlatform, ThePointerShowsWhileItMovesAndHidesAtRest) {
    TestClock clock;
    WindowOptions options = offscreen();
    options.clock = &clock;
    WindowPlatform window(testFont(), options);
    window.present(gridWith('A'), Cursor{});
    EXPECT_FALSE(window.pointerShown());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "hidden from the start";
    // The pointer comes over the window first (SDL 2.30 and later say so of a new window themselves):
    // its arrival shows nothing, its move does.
    pushPointerEnters(window.sdlWindow());
    pushMouseMotion(20, 20);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_FALSE(window.pointerShown());
    pushMouseMotion();
    EXPECT_EQ(window.readKey(), std::nullopt) << "a motion is no key";
    EXPECT_TRUE(window.pointerShown());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    const std::int64_t moved = clock.ms();
    window.waitFor(window.ticksSinceMidnight() + 9); // half a second: still shown
    EXPECT_TRUE(window.pointerShown());
    window.waitFor(window.ticksSinceMidnight() + 36); // two seconds more: at rest, the wait woke for it
    EXPECT_FALSE(window.pointerShown());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    // It hides once it has rested PointerRestMs, not a millisecond sooner.
    pushMouseMotion();
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_TRUE(window.pointerShown());
    clock.advanceMs(PointerRestMs - 1);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_TRUE(window.pointerShown());
    clock.advanceMs(1);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_FALSE(window.pointerShown());
    EXPECT_GT(clock.ms() - moved, PointerRestMs);
}

// A window that opens under a resting pointer (or comes to lie under it) gets a motion to where the
// pointer already is: the pointer stays hidden until it really moves.
TEST(WindowPlatform, ThePointerStaysHiddenWhenTheWindowComesUnderIt) {
    TestClock clock;
    WindowOptions options = offscreen();
    options.clock = &clock;
    WindowPlatform window(testFont(), options);
    window.present(gridWith('A'), Cursor{});
    const struct {
        const char* what;
        bool enters; // the pointer comes over the window first
        int x, y;    // then a motion to here
        bool shown;
    } steps[] = {
        {"opened under the pointer", true, 300, 200, false},
        {"the same place again", false, 300, 200, false},
        {"moved", false, 301, 200, true},
        {"left and came back at rest", true, 50, 60, true}, // still shown from the move before
    };
    for (const auto& step : steps) {
        if (step.enters) pushPointerEnters(window.sdlWindow());
        pushMouseMotion(step.x, step.y);
        EXPECT_EQ(window.readKey(), std::nullopt);
        EXPECT_EQ(window.pointerShown(), step.shown) << step.what;
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), step.shown ? SDL_ENABLE : SDL_DISABLE) << step.what;
    }
    clock.advanceMs(PointerRestMs);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_FALSE(window.pointerShown());
}

TEST(WindowPlatform, TheTitleSaysCapsLockIsOffWhenASteeringKeyComesInLowerCase) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    const auto title = [&] { return std::string(SDL_GetWindowTitle(window.sdlWindow())); };
    // The modifier state belongs to SDL as a whole, so it is set here for a known start and put
    // back at the end.
    SDL_SetModState(KMOD_NONE);
    pushText("c");
    EXPECT_EQ(window.readKey(), (KeyPress{'c', 46}));
    EXPECT_EQ(title(), "Zigzo") << "only the steering keys";
    pushText("z");
    EXPECT_EQ(window.readKey(), (KeyPress{'z', 44})) << "the game gets the key as typed";
    EXPECT_EQ(title(), "Zigzo - Caps Lock is off");
    pushText("X");
    EXPECT_EQ(window.readKey(), (KeyPress{'X', 45}));
    EXPECT_EQ(title(), "Zigzo - Caps Lock is off") << "Shift is not Caps Lock";
    SDL_SetModState(KMOD_CAPS);
    // The state alone does not change the title; the window reacts to the event of the Caps Lock
    // key.
    pushKeyDown(SDLK_CAPSLOCK, KMOD_CAPS);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(title(), "Zigzo");
    pushText("x"); // Caps Lock on and Shift held gives lower case: nothing to say
    EXPECT_EQ(window.readKey(), (KeyPress{'x', 45}));
    EXPECT_EQ(title(), "Zigzo");
    SDL_SetModState(KMOD_NONE);
}

TEST(WindowPlatform, AReplaysStatusLineIsInTheTitle) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    const auto title = [&] { return std::string(SDL_GetWindowTitle(window.sdlWindow())); };
    EXPECT_GE(window.statusWidth(), 80);
    window.showStatus("REPLAY  0:05 / 2:13  Classic  game 1 of 6");
    EXPECT_EQ(title(), "Zigzo - REPLAY  0:05 / 2:13  Classic  game 1 of 6");
    window.showStatus("REPLAY  0:06 / 2:13  Classic  game 1 of 6  paused");
    EXPECT_EQ(title(), "Zigzo - REPLAY  0:06 / 2:13  Classic  game 1 of 6  paused");
    window.showStatus("");
    EXPECT_EQ(title(), "Zigzo");
}

// Full screen hides the title: the status line shows in the black below the frame instead.
TEST(WindowPlatform, InFullScreenAReplaysStatusLineIsInTheMargin) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    pushKeyDown(SDLK_F11);
    EXPECT_EQ(window.readKey(), std::nullopt);
    ASSERT_TRUE(window.fullscreen());
    ASSERT_GT(window.area().y, 32) << "a margin to write in";
    const auto inkBelowTheFrame = [&] {
        const WindowPixels shown = window.readPixels();
        const FrameArea area = window.area();
        int ink = 0;
        for (int y = area.y + area.height; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                ink += shown.rgba[(static_cast<size_t>(y) * shown.width + x) * 4] != 0;
        return ink;
    };
    EXPECT_EQ(inkBelowTheFrame(), 0);
    window.showStatus("REPLAY 0:05/2:13 Classic 1/6");
    window.present(gridWith('B'), Cursor{});
    EXPECT_GT(inkBelowTheFrame(), 50) << "the line below the frame";
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('B'), {}), window.area())
                  .ends_with("(border)"),
              true)
        << "the frame above it whole";
    window.showStatus("");
    window.present(gridWith('C'), Cursor{});
    EXPECT_EQ(inkBelowTheFrame(), 0) << "gone with the replay";
}

// F10 goes from square pixels to 4:3 exact, to 4:3 in whole pixels and back; the title says which
// 4:3, and how far from 4:3 whole pixels come at the window's size.
TEST(WindowPlatform, F10GoesThroughTheShapesAndTheTitleNamesIt) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    const auto title = [&] { return std::string(SDL_GetWindowTitle(window.sdlWindow())); };
    SDL_SetWindowSize(window.sdlWindow(), 1000, 700);
    EXPECT_EQ(window.readKey(), std::nullopt);
    const struct {
        Aspect aspect;
        const char* title;
        FrameArea area;
    } steps[] = {
        {Aspect::Pc4x3, "Zigzo - 4:3", {33, 0, 933, 700}},
        {Aspect::Pc4x3WholePixels, "Zigzo - 4:3 in whole pixels, 1.60:1 (20 % wider)", {180, 150, 640, 400}},
        {Aspect::SquarePixels, "Zigzo", {180, 150, 640, 400}},
    };
    for (const auto& step : steps) {
        pushKeyDown(SDLK_F10);
        EXPECT_EQ(window.readKey(), std::nullopt);
        EXPECT_EQ(window.aspect(), step.aspect) << step.title;
        EXPECT_EQ(title(), step.title);
        EXPECT_EQ(window.area(), step.area) << step.title;
        EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('A'), {}), window.area()), "")
            << step.title;
    }
    pushKeyDown(SDLK_F10);
    pushKeyDown(SDLK_F10);
    SDL_SetWindowSize(window.sdlWindow(), 1000, 800); // two rows a dot: 3 x 2, 1.20:1
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(title(), "Zigzo - 4:3 in whole pixels, 1.20:1 (10 % narrower)");
    SDL_SetModState(KMOD_NONE);
    pushText("z");
    EXPECT_EQ(window.readKey(), (KeyPress{'z', 44}));
    EXPECT_EQ(title(), "Zigzo - 4:3 in whole pixels, 1.20:1 (10 % narrower) - Caps Lock is off");
}

// Full screen hides the title: the Caps Lock note shows in the black below the frame instead, and
// goes with Caps Lock on.
TEST(WindowPlatform, InFullScreenTheCapsLockNoteIsInTheMargin) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    pushKeyDown(SDLK_F11);
    EXPECT_EQ(window.readKey(), std::nullopt);
    ASSERT_TRUE(window.fullscreen());
    const auto inkBelowTheFrame = [&] {
        const WindowPixels shown = window.readPixels();
        const FrameArea area = window.area();
        int ink = 0;
        for (int y = area.y + area.height; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                ink += shown.rgba[(static_cast<size_t>(y) * shown.width + x) * 4] != 0;
        return ink;
    };
    ASSERT_GT(window.area().y, 32) << "a margin to write in";
    EXPECT_EQ(inkBelowTheFrame(), 0);
    SDL_SetModState(KMOD_NONE);
    pushText("z");
    EXPECT_EQ(window.readKey(), (KeyPress{'z', 44}));
    EXPECT_GT(inkBelowTheFrame(), 50) << "the note below the frame";
    // The first difference row by row is below the frame: the frame above it is whole.
    const std::string first =
        firstDifference(window.readPixels(), expectedFrame(gridWith('A'), {}), window.area());
    EXPECT_TRUE(first.ends_with("(border)")) << first;
    window.present(gridWith('B'), Cursor{}); // a step leaves the note
    EXPECT_GT(inkBelowTheFrame(), 50);
    SDL_SetModState(KMOD_CAPS);
    pushKeyDown(SDLK_CAPSLOCK, KMOD_CAPS);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(inkBelowTheFrame(), 0) << "gone with Caps Lock on";
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('B'), {}), window.area()), "");
    SDL_SetModState(KMOD_NONE);
}

TEST(WindowPlatform, AGamepadPluggedInWhilePlayingGivesTheGamesKeys) {
    // SDL passes a pad's events only to a window with the keyboard's focus, which the offscreen
    // driver never gives.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Opened before the virtual pad is attached: the window starts the SDL that the pad needs, and
    // the pad must arrive as a hot-plug.
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    EXPECT_EQ(window.gamepads(), 0u);
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    EXPECT_EQ(window.readKey(), std::nullopt);
    ASSERT_EQ(window.gamepads(), 1u) << "hot-plugged";
    // SDL counts the opens of a joystick, so this handle shares the window's device and needs its
    // own close below.
    SDL_Joystick* stick = SDL_JoystickOpen(device); // the same joystick the window opened
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    // Setting a virtual button only stores its state; SDL_JoystickUpdate() turns the difference
    // into an event. Without an update between press and release the two would cancel out and no
    // event would come.
    const auto press = [&](SDL_GameControllerButton button) {
        SDL_JoystickSetVirtualButton(stick, button, SDL_PRESSED);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(stick, button, SDL_RELEASED);
        SDL_JoystickUpdate();
    };
    const auto tilt = [&](SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(stick, axis, value);
        SDL_JoystickUpdate();
    };
    press(SDL_CONTROLLER_BUTTON_A);
    press(SDL_CONTROLLER_BUTTON_Y);
    press(SDL_CONTROLLER_BUTTON_BACK);
    press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER); // nothing
    tilt(SDL_CONTROLLER_AXIS_LEFTY, -30000);   // up
    tilt(SDL_CONTROLLER_AXIS_LEFTY, -12000);   // still up: no second key
    tilt(SDL_CONTROLLER_AXIS_LEFTY, 0);
    tilt(SDL_CONTROLLER_AXIS_LEFTX, 32767);   // right
    tilt(SDL_CONTROLLER_AXIS_RIGHTX, -32768); // the right stick: nothing
    std::vector<KeyPress> keys;
    while (const auto key = window.readKey())
        keys.push_back(*key);
    // Nine inputs give six keys. The stick gives one key when it enters a direction, none while it
    // stays there and none on its way back to the middle; the shoulder button and the right stick
    // give nothing.
    EXPECT_EQ(keys,
              (std::vector<KeyPress>{{' ', 57}, {'L', 38}, {'Q', 16}, {'Z', 44}, {'\'', 40}, {'X', 45}}));
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    // The removal is an event like any other, so the pad stays in the list until this call takes
    // it.
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(window.gamepads(), 0u) << "unplugged";
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

// The pad's keys by the screen shown (console/device_keys.h's PadKeys, which the page shares): at the
// title A and Start play Classic; on the name prompt the d-pad chooses letters, Start enters.
TEST(WindowPlatform, AGamepadsButtonsFollowTheScreenShown) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    WindowPlatform window(testFont(), offscreen());
    const auto screen = [](int row, int column, std::string_view text) {
        Grid cells;
        cells.fill(Cell{});
        for (size_t i = 0; i < text.size(); ++i)
            cells[static_cast<size_t>(cellIndex(row, column + static_cast<int>(i)))] = {
                static_cast<std::uint8_t>(text[i]), {15, 0, false}};
        return cells;
    };
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    window.present(screen(21, 1, "Press either C or L to play, Q to quit"), Cursor{22, 1, false});
    EXPECT_EQ(window.readKey(), std::nullopt);
    ASSERT_EQ(window.gamepads(), 1u);
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    const auto press = [&](SDL_GameControllerButton button) {
        SDL_JoystickSetVirtualButton(stick, button, SDL_PRESSED);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(stick, button, SDL_RELEASED);
        SDL_JoystickUpdate();
    };
    const auto keys = [&] {
        std::vector<KeyPress> read;
        while (const auto key = window.readKey())
            read.push_back(*key);
        return read;
    };
    press(SDL_CONTROLLER_BUTTON_A);
    press(SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(keys(), (std::vector<KeyPress>{{'C', 46}, {'C', 46}})) << "the title";

    window.present(screen(10, 4, "Please enter your name: "), Cursor{10, 28, true});
    press(SDL_CONTROLLER_BUTTON_START); // nothing typed: the first letter shown
    press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767); // the stick: right, taken
    SDL_JoystickUpdate();
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    press(SDL_CONTROLLER_BUTTON_BACK);
    press(SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(keys(), (std::vector<KeyPress>{{'A', 30}, {8, 14}, {'B', 48}, {'9', 10}, {27, 1}, {13, 28}}))
        << "the name prompt";

    window.present(screen(5, 15, "PRESS SPACE"), Cursor{});
    press(SDL_CONTROLLER_BUTTON_START);
    press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(keys(), (std::vector<KeyPress>{{' ', 57}, {'\'', 40}}))
        << "elsewhere: Space, and the d-pad steers";
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

// A pad left plugged in costs nothing while the window sleeps: SDL is never left polling it, the
// title waiting for a key wakes at most twice a second to read it, play at its ticks, and a button
// pressed during a sleep still arrives, once, as the sleep ends.
TEST(WindowPlatform, APadAttachedLetsTheWaitSleepAndIsReadAsItEnds) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    TestClock clock;
    WindowOptions options = offscreen();
    options.clock = &clock;
    WindowPlatform window(testFont(), options);
    window.present(gridWith('A'), Cursor{});
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    EXPECT_EQ(window.readKey(), std::nullopt);
    ASSERT_EQ(window.gamepads(), 1u);
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr) << SDL_GetError();

    const struct {
        const char* what;
        std::optional<int> ticks; // the wait's length in ticks; none: until a key
        SDL_GameControllerButton button;
        int pressedInWait; // the wait in which the player presses it
        KeyPress key;
    } cases[] = {
        {"the title, waiting for a key", std::nullopt, SDL_CONTROLLER_BUTTON_A, 4,
         keyPressOf(GameKey::Space)},
        {"the title, Start", std::nullopt, SDL_CONTROLLER_BUTTON_START, 2, keyPressOf(GameKey::Space)},
        {"play, a tick", 1, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, keyPressOf(GameKey::Up)},
    };
    for (const auto& c : cases) {
        const int firstWait = clock.waits(), firstPolling = clock.pollingWaits();
        const std::int64_t from = clock.ms();
        clock.duringWait = [&](int waits) {
            if (waits - firstWait == c.pressedInWait)
                SDL_JoystickSetVirtualButton(stick, c.button, SDL_PRESSED);
            if (waits - firstWait == 50) pushQuit(); // a press that never comes fails, not hangs
        };
        const std::int64_t tick = window.ticksSinceMidnight() + c.ticks.value_or(0);
        window.waitFor(c.ticks ? std::optional(tick) : std::nullopt);
        clock.duringWait = nullptr;
        const int waits = clock.waits() - firstWait;
        EXPECT_EQ(clock.pollingWaits() - firstPolling, 0) << c.what << ": SDL polled the pad while asleep";
        EXPECT_EQ(window.readKey(), c.key) << c.what;
        EXPECT_EQ(window.readKey(), std::nullopt) << c.what << ": one key";
        EXPECT_LE(waits, c.ticks ? 2 : c.pressedInWait) << c.what;
        if (!c.ticks) {
            EXPECT_GE(clock.ms() - from, (c.pressedInWait - 1) * PadReadMs) << c.what;
            EXPECT_LE(clock.ms() - from, c.pressedInWait * PadReadMs)
                << c.what << ": read at most twice a second";
        }
        SDL_JoystickSetVirtualButton(stick, c.button, SDL_RELEASED);
        EXPECT_EQ(window.readKey(), std::nullopt) << c.what << ": the release is no key";
    }
    // Nothing pressed: the still title wakes twice a second, no more.
    const int firstWait = clock.waits();
    const std::int64_t from = clock.ms();
    window.waitFor(window.ticksSinceMidnight() + 182); // ten seconds
    EXPECT_LE(clock.waits() - firstWait, 21);
    EXPECT_GE(clock.ms() - from, 9900);
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(window.gamepads(), 0u);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

TEST(WindowPlatform, F12SavesTheFrameAsAPngNamedOnStderr) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("zigzo-shots-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1); // no user-dirs.dirs there
    WindowOptions options = offscreen();
    options.cellWidth = CellWidth::NineDots;
    WindowPlatform window(testFont(), options);
    window.present(gridWith(0xC4), Cursor{3, 6, true});
    std::vector<fs::path> before;
    for (int shot = 1; shot <= 2; ++shot) {
        ::testing::internal::CaptureStderr();
        pushKeyDown(SDLK_F12);
        EXPECT_EQ(window.readKey(), std::nullopt) << "F12 is the window's key";
        const std::string said = ::testing::internal::GetCapturedStderr();
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (std::ranges::find(before, entry.path()) == before.end()) files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u) << "one new file, never over the last one";
        const fs::path file = files[0];
        before.push_back(file);
        EXPECT_EQ(said, "zigzo-window: screenshot saved as " + file.string() + "\n");
        EXPECT_TRUE(file.filename().string().starts_with("zigzo-")) << file;
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const Image image = decodePng(bytes);
        EXPECT_EQ(image.width, 720);
        EXPECT_EQ(image.height, 400);
        EXPECT_EQ(image.rgba, expectedFrame(gridWith(0xC4), Cursor{3, 6, true}, window.blinkPhase(),
                                            CellWidth::NineDots));
    }
    fs::remove_all(folder / "gone");
    setenv("XDG_PICTURES_DIR", (folder / "gone").c_str(), 1); // a folder that is not there: one line
    ::testing::internal::CaptureStderr();
    pushKeyDown(SDLK_F12);
    EXPECT_EQ(window.readKey(), std::nullopt);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.starts_with("zigzo-window: cannot save the screenshot " + (folder / "gone").string()))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    unsetenv("XDG_PICTURES_DIR");
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder);
}

// Where F12's pictures go, found as xdg-user-dir finds it: the desktop's user-dirs.dirs first (a
// localised desktop's ~/Bilder), then the environment, ~/Pictures, the data folder.
TEST(WindowPlatform, TheScreenshotsFolderIsTheDesktopsPicturesFolder) {
    const struct {
        const char* what;
        std::string_view userDirs;
        std::optional<std::string> found;
    } lines[] = {
        {"as the desktop writes it",
         "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/home/anna/Bilder"},
        {"absolute, spaces around, CR LF", "  XDG_PICTURES_DIR=\"/srv/pics\"\r\n", "/srv/pics"},
        {"a quote escaped", "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/anna/My \"Pics\""},
        {"the last line counts", "XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n",
         "/home/anna/b"},
        {"$HOME alone", "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/anna"},
        {"relative: not the desktop's form", "XDG_PICTURES_DIR=\"Bilder\"\n", std::nullopt},
        {"$HOMEx is no $HOME", "XDG_PICTURES_DIR=\"$HOMEx/y\"\n", std::nullopt},
        {"unquoted", "XDG_PICTURES_DIR=/srv/pics\n", std::nullopt},
        {"commented out", "#XDG_PICTURES_DIR=\"/srv/pics\"\n", std::nullopt},
        {"none", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", std::nullopt},
    };
    for (const auto& c : lines) {
        const std::optional<std::filesystem::path> found = picturesDirOf(c.userDirs, "/home/anna");
        EXPECT_EQ(found, c.found ? std::optional<std::filesystem::path>(*c.found) : std::nullopt) << c.what;
    }

    testing::ScratchDir dir;
    const char* homeBefore = std::getenv("HOME");
    const std::string home = homeBefore ? homeBefore : "";
    std::filesystem::create_directories(dir / "home/.config");
    std::filesystem::create_directories(dir / "home/Pictures");
    setenv("HOME", (dir / "home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_PICTURES_DIR", "/from/the/environment", 1);
    EXPECT_EQ(screenshotFolder(), "/from/the/environment") << "no user-dirs.dirs";
    writeBytes(dir / "home/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(screenshotFolder(), dir / "home/Bilder") << "the desktop's list wins, as with xdg-user-dir";
    std::filesystem::create_directories(dir / "config");
    writeBytes(dir / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"/elsewhere\"\n");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    EXPECT_EQ(screenshotFolder(), "/elsewhere") << "under XDG_CONFIG_HOME";
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_PICTURES_DIR");
    std::filesystem::remove(dir / "home/.config/user-dirs.dirs");
    EXPECT_EQ(screenshotFolder(), dir / "home/Pictures");
    if (homeBefore)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}

// What may already be at a screenshot's name (an earlier one, a link someone planted) is never
// written over nor through: the picture takes the next free name, whole, and nothing else is left.
TEST(WindowPlatform, AScreenshotTakesTheFirstFreeNameAndNeverGoesThroughALink) {
    namespace fs = std::filesystem;
    testing::ScratchDir dir;
    writeBytes(dir / "mine", "the player's");
    writeBytes(dir / "zigzo-20260102-150405.png", "an earlier screenshot");
    fs::create_symlink(dir / "mine", dir / "zigzo-20260102-150405-2.png");
    fs::create_symlink(dir / "none", dir / "zigzo-20260102-150405-3.png"); // to nothing yet
    const std::vector<std::uint8_t> rgba(16 * 8 * 4, 0x80);
    const fs::path saved = saveScreenshot(dir.path(), "20260102-150405", 16, 8, rgba);
    EXPECT_EQ(saved, dir / "zigzo-20260102-150405-4.png");
    const std::string png = readBytes(saved);
    EXPECT_EQ(decodePng(std::vector<std::uint8_t>(png.begin(), png.end())).rgba, rgba);
    EXPECT_EQ(readBytes(dir / "mine"), "the player's");
    EXPECT_EQ(readBytes(dir / "zigzo-20260102-150405.png"), "an earlier screenshot");
    EXPECT_FALSE(fs::exists(dir / "none"));
    EXPECT_EQ(dir.listing(), "mine\nzigzo-20260102-150405-2.png\nzigzo-20260102-150405-3.png\n"
                             "zigzo-20260102-150405-4.png\nzigzo-20260102-150405.png\n");
    if (::geteuid() != 0) return;
    // Another user's folder that others may write: no picture, one reason.
    fs::create_directory(dir / "open");
    ASSERT_EQ(::chown((dir / "open").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((dir / "open").c_str(), 0777), 0);
    try {
        saveScreenshot(dir / "open", "20260102-150405", 16, 8, rgba);
        ADD_FAILURE() << "saved in another user's open folder";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot save the screenshot " +
                                             (dir / "open/zigzo-20260102-150405.png").string() +
                                             ": in a folder of another user's that others may write in");
    }
    EXPECT_TRUE(fs::is_empty(dir / "open"));
}

// A logout's SIGHUP is the break, as SIGINT and SIGTERM are: the game ends as with Ctrl+C (and the
// program keeps the window's settings); SIGHUP is the process's own again once the window is gone.
TEST(WindowPlatform, SighupIsTheBreak) {
    {
        WindowPlatform window(testFont(), offscreen());
        window.present(gridWith('A'), Cursor{});
        ASSERT_EQ(std::raise(SIGHUP), 0);
        EXPECT_EQ(window.readKey(), BreakKey);
        EXPECT_TRUE(window.breakPressed());
        EXPECT_EQ(window.readKey(), std::nullopt) << "one break key";
        window.waitFor(std::nullopt); // returns at once
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// The limit is on holding SDL, not on objects alive: a second window is refused while the first
// holds it, and accepted after giveBack() although the first object still exists.
TEST(WindowPlatform, OneAtATimeAndClosedForGood) {
    WindowPlatform window(testFont(), offscreen());
    EXPECT_THROW(WindowPlatform(testFont(), offscreen()), std::logic_error);
    window.giveBack();
    window.giveBack();
    window.present(gridWith('A'), Cursor{});
    EXPECT_EQ(window.readKey(), std::nullopt);
    window.waitFor(std::nullopt); // returns at once
    // Ticks start at 0 at midnight, so 0 is a valid answer too.
    EXPECT_GT(window.ticksSinceMidnight(), -1);
    WindowPlatform another(testFont(), offscreen()); // SDL was let go
}

TEST(WindowPlatform, RefusesAFontOfTheWrongShape) {
    Font font = testFont();
    font.height = 8;
    // 256 characters of 8 rows each, so the data agrees with the height and the shape alone is the
    // reason for the refusal.
    font.rows.resize(256 * 8);
    EXPECT_THROW(WindowPlatform(font, offscreen()), FontError);
    // Only one window may hold SDL, so this would throw if the failed constructor had kept its
    // claim.
    WindowPlatform window(testFont(), offscreen()); // nothing was left held
}

} // namespace
} // namespace zigzo
