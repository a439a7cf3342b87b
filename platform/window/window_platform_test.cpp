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
#include <unistd.h>

#include <algorithm>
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

Grid gridWith(std::uint8_t code, bool blink = false) {
    Grid cells;
    cells.fill(Cell{});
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
        const auto colour = static_cast<std::uint8_t>(1 + (index + index / 40) % 7);
        cells[static_cast<size_t>(index)] = {' ', {colour, colour, false}};
    }
    return cells;
}

// The lengths of the runs of one colour along a line of the window: `count` pixels from x, y by dx, dy.
std::vector<int> runs(const WindowPixels& shown, int x, int y, int dx, int dy, int count) {
    std::vector<int> lengths;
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
        EXPECT_EQ(window.readKey(), std::nullopt);
        const WindowPixels shown = window.readPixels();
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  (c.cellWidth == CellWidth::NineDots ? ", 9 dots" : ", 8 dots");
        ASSERT_EQ(shown.width, c.width) << where;
        ASSERT_EQ(shown.height, c.height) << where;
        const FrameArea area = window.area();
        EXPECT_EQ(firstDifference(shown, expectedFrame(patchwork(), {}, {}, c.cellWidth), area), "") << where;
        // From the pixels: 40 cells across, 25 down, of two neighbouring sizes at most, 4:3 overall.
        const std::vector<int> across = runs(shown, area.x, area.y + area.height / 2, 1, 0, area.width);
        const std::vector<int> down = runs(shown, area.x + area.width / 2, area.y, 0, 1, area.height);
        ASSERT_EQ(across.size(), 40u) << where;
        ASSERT_EQ(down.size(), 25u) << where;
        const auto [narrow, wide] = std::ranges::minmax(across);
        const auto [low, high] = std::ranges::minmax(down);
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
        EXPECT_LE(std::abs(3 * frameWidth - 4 * frameHeight) * 50, 4 * frameHeight)
            << where << ": " << frameWidth << " x " << frameHeight;
        // Black around it.
        EXPECT_EQ(runs(shown, 0, area.y, 1, 0, area.x + 1).size(), area.x > 0 ? 2u : 1u) << where;
    }
}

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

    SDL_SetWindowSize(window.sdlWindow(), 1500, 850); // scale 2, by hand
    pushKeyDown(SDLK_F7);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(size(), (WindowSize{720, 400})) << "down to scale 1";
    EXPECT_EQ(window.windowedSize(), (WindowSize{720, 400}));
    pushKeyDown(SDLK_F7);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(size(), (WindowSize{720, 400})) << "never below 1";
    pushKeyDown(SDLK_F8); // the offscreen display (1024 x 768) has no room for scale 2
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(size(), (WindowSize{720, 400}));
    pushKeyDown(SDLK_F9);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(window.cellWidth(), CellWidth::EightDots);
    EXPECT_EQ(size(), (WindowSize{640, 400}));
    EXPECT_EQ(firstDifference(window.readPixels(), expectedFrame(gridWith('V'), {}), window.area()), "");
}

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
    window.waitFor(std::nullopt); // returns: keys wait
    EXPECT_EQ(window.readKey(), (KeyPress{'Z', 44}));
    EXPECT_EQ(window.readKey(), (KeyPress{'z', 44}));
    EXPECT_EQ(window.readKey(), (KeyPress{0, scan::Left}));
    EXPECT_EQ(window.readKey(), std::nullopt);

    for (size_t i = 0; i < KeyQueue::Limit + 500; ++i)
        pushText("X");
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

TEST(WindowPlatform, TheTitleSaysCapsLockIsOffWhenASteeringKeyComesInLowerCase) {
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    const auto title = [&] { return std::string(SDL_GetWindowTitle(window.sdlWindow())); };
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
    pushKeyDown(SDLK_CAPSLOCK, KMOD_CAPS);
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(title(), "Zigzo");
    pushText("x"); // Caps Lock on and Shift held gives lower case: nothing to say
    EXPECT_EQ(window.readKey(), (KeyPress{'x', 45}));
    EXPECT_EQ(title(), "Zigzo");
    SDL_SetModState(KMOD_NONE);
}

TEST(WindowPlatform, AGamepadPluggedInWhilePlayingGivesTheGamesKeys) {
    // SDL passes a pad's events only to a window with the keyboard's focus, which the offscreen
    // driver never gives.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    WindowPlatform window(testFont(), offscreen());
    window.present(gridWith('A'), Cursor{});
    EXPECT_EQ(window.gamepads(), 0u);
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    EXPECT_EQ(window.readKey(), std::nullopt);
    ASSERT_EQ(window.gamepads(), 1u) << "hot-plugged";
    SDL_Joystick* stick = SDL_JoystickOpen(device); // the same joystick the window opened
    ASSERT_NE(stick, nullptr) << SDL_GetError();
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
    EXPECT_EQ(keys,
              (std::vector<KeyPress>{{' ', 57}, {'L', 38}, {'Q', 16}, {'Z', 44}, {'\'', 40}, {'X', 45}}));
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    EXPECT_EQ(window.readKey(), std::nullopt);
    EXPECT_EQ(window.gamepads(), 0u) << "unplugged";
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

TEST(WindowPlatform, F12SavesTheFrameAsAPngNamedOnStderr) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("zigzo-shots-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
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
    fs::remove_all(folder);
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

TEST(WindowPlatform, OneAtATimeAndClosedForGood) {
    WindowPlatform window(testFont(), offscreen());
    EXPECT_THROW(WindowPlatform(testFont(), offscreen()), std::logic_error);
    window.giveBack();
    window.giveBack();
    window.present(gridWith('A'), Cursor{});
    EXPECT_EQ(window.readKey(), std::nullopt);
    window.waitFor(std::nullopt); // returns at once
    EXPECT_GT(window.ticksSinceMidnight(), -1);
    WindowPlatform another(testFont(), offscreen()); // SDL was let go
}

TEST(WindowPlatform, RefusesAFontOfTheWrongShape) {
    Font font = testFont();
    font.height = 8;
    font.rows.resize(256 * 8);
    EXPECT_THROW(WindowPlatform(font, offscreen()), FontError);
    WindowPlatform window(testFont(), offscreen()); // nothing was left held
}

} // namespace
} // namespace zigzo
