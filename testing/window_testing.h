#pragma once
// Test helpers for the window backend on SDL's offscreen driver: a made-up font, SDL events pushed as
// a player's keys would come, and the window's pixels compared with the raster's frame.

#include "platform/window/window_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace zigzo::testing {

// A made-up 8 x 16 font in which every glyph differs from every other, row by row.
inline Font testFont() {
    Font font;
    font.rows.resize(256 * 16);
    for (int code = 0; code < 256; ++code)
        for (int y = 0; y < 16; ++y)
            font.rows[static_cast<size_t>(code * 16 + y)] = static_cast<std::uint8_t>(code ^ (y * 0x1D + 1));
    return font;
}

// The window's time for a test: it stands still but while the window waits for an event and none
// comes (then it moves on by the whole wait), or when the test moves it. It starts at 10:00 on a day
// in June, far from midnight.
class TestClock : public WindowClock {
  public:
    std::int64_t monotonicUs() override { return us_; }
    LocalNow localNow() override { return {10 * 3600 + static_cast<double>(us_) / 1e6, {2026, 6, 15}}; }
    bool waitEvent(SDL_Event& event, int ms) override {
        ++waits_;
        // SDL reads every joystick each millisecond of a wait while one is attached and it updates
        // them itself (SDL 2 only while their events are on too): a wake-up a millisecond on a real
        // display.
        SDL_version version;
        SDL_GetVersion(&version);
        const bool sdl3 = version.major == 2 && version.patch >= 50; // under sdl2-compat
        if (SDL_NumJoysticks() > 0 && SDL_GetHintBoolean(SDL_HINT_AUTO_UPDATE_JOYSTICKS, SDL_TRUE) &&
            (sdl3 || SDL_JoystickEventState(SDL_QUERY) == SDL_ENABLE))
            ++pollingWaits_;
        if (duringWait) duringWait(waits_);
        if (SDL_PollEvent(&event)) return true;
        us_ += std::int64_t{ms} * 1000;
        return false;
    }
    std::int64_t ms() const { return us_ / 1000; }
    void advanceMs(std::int64_t ms) { us_ += ms * 1000; }
    int waits() const { return waits_; }               // how often the window has waited
    int pollingWaits() const { return pollingWaits_; } // waits in which SDL polled the joysticks
    // Called as each wait begins, with the count of waits so far: what a player does meanwhile.
    std::function<void(int)> duringWait;

  private:
    std::int64_t us_ = 1'000'000;
    int waits_ = 0;
    int pollingWaits_ = 0;
};

inline WindowOptions offscreen(int scale = 1) {
    // SDL's own software renderer straight into the window's memory, without OpenGL, whatever the
    // machine has: the same pixels everywhere, and no GL library loaded and unloaded under the tests.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    WindowOptions options;
    options.scale = scale;
    return options;
}

// Under sdl2-compat (SDL 2 over SDL 3, whose version says 2.x.50 or later) an SDL 2 text event pushed
// by the program reaches SDL 3 with its text's bytes taken for a pointer, and SDL crashes: there the
// text goes in as SDL 3's own event, through SDL 3's SDL_PushEvent, and comes out to the window as an
// SDL 2 text event like any typed text. SDL 3 keeps the pointer, so the texts live to the end.
struct Sdl3TextEvent {
    std::uint32_t type; // SDL_EVENT_TEXT_INPUT, the same number as SDL_TEXTINPUT
    std::uint32_t reserved;
    std::uint64_t timestamp;
    std::uint32_t windowID;
    const char* text;
    std::uint8_t padding[128 - 32]; // SDL 3's events are 128 bytes
};

// SDL 2 as sdl2-compat gives it, over SDL 3 (its version says 2.x.50 or later).
inline bool underSdl2Compat() {
    SDL_version version;
    SDL_GetVersion(&version);
    return version.major == 2 && version.patch >= 50;
}

inline bool pushTextThroughSdl3(const char* text) {
    if (!underSdl2Compat()) return false;
    using Push = bool (*)(Sdl3TextEvent*);
    static const auto push = [] {
        void* sdl3 = dlopen("libSDL3.so.0", RTLD_NOW | RTLD_NOLOAD);
        return sdl3 ? reinterpret_cast<Push>(dlsym(sdl3, "SDL_PushEvent")) : nullptr;
    }();
    if (!push) return false;
    static std::deque<std::string> texts;
    texts.emplace_back(text);
    Sdl3TextEvent event{};
    event.type = SDL_TEXTINPUT;
    event.text = texts.back().c_str();
    return push(&event);
}

inline void pushText(const char* text) {
    if (pushTextThroughSdl3(text)) return;
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void pushKeyDown(SDL_Keycode key, std::uint16_t modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A motion of the pointer to x, y (each call from elsewhere unless told).
inline void pushMouseMotion(int x = -1, int y = 100) {
    static int next = 100;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x >= 0 ? x : next++;
    event.motion.y = y;
    event.motion.xrel = 3;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The pointer coming over the window, as the window system says it.
inline void pushPointerEnters(SDL_Window* window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_ENTER;
    event.window.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void pushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The frame a fresh raster draws of these cells.
inline std::vector<std::uint8_t> expectedFrame(const Grid& cells, const Cursor& cursor, BlinkPhase phase = {},
                                               CellWidth cellWidth = CellWidth::EightDots) {
    Raster raster(testFont(), cellWidth);
    raster.draw(cells, cursor, phase);
    return {raster.frame().begin(), raster.frame().end()};
}

// The frame pixel that window pixel `at` (from the area's edge) shows when `frameSize` pixels are
// stretched over `areaSize`, never filtered: SDL's nearest rule, sampling at each pixel's centre in
// 16.16 fixed point.
inline int nearestSource(int at, int frameSize, int areaSize) {
    const auto step = (static_cast<std::uint32_t>(frameSize) << 16) / static_cast<std::uint32_t>(areaSize);
    return static_cast<int>((step / 2 + step * static_cast<std::uint32_t>(at)) >> 16);
}

// Where the window's pixels and the frame scaled into `area` first differ; empty when nowhere.
// Outside the area the window must be black.
inline std::string firstDifference(const WindowPixels& shown, const std::vector<std::uint8_t>& frame,
                                   FrameArea area) {
    const int frameWidth = static_cast<int>(frame.size() / (FrameHeight * 4));
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const std::uint8_t* pixel = &shown.rgba[(static_cast<size_t>(y) * shown.width + x) * 4];
            std::uint8_t want[4] = {0, 0, 0, 255};
            const bool inside =
                x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            if (inside) {
                const int fx = nearestSource(x - area.x, frameWidth, area.width);
                const int fy = nearestSource(y - area.y, FrameHeight, area.height);
                std::memcpy(want, &frame[(static_cast<size_t>(fy) * frameWidth + fx) * 4], 4);
            }
            if (std::memcmp(pixel, want, 3) != 0)
                return "window pixel " + std::to_string(x) + "," + std::to_string(y) +
                       (inside ? "" : " (border)");
        }
    }
    return "";
}

} // namespace zigzo::testing
