#pragma once
// The window backend: the console's screen drawn as the PC showed it, pixel for pixel, in a window
// of its own on SDL2, and the keyboard as a PC keyboard gives it.
//
//   zigzo::WindowPlatform platform(zigzo::loadFontFile());  // opens the window, or throws
//   zigzo::Console console(platform);
//   ... platform.giveBack();                                  // the destructor does so too
//
// The window is resizable, never below one frame, titled "Zigzo" with the icon the build drew
// (tools/snapshot --icon-source, given in WindowOptions); the frame (platform/raster,
// 8- or 9-dot cells) is scaled and letterboxed for the size the window has (platform/window/layout.h). Keys
// (platform/window/key_map.h): characters as typed, Enter, Backspace, Esc, the arrows; Alt+Enter and F11
// switch full screen, F10 goes from square pixels to the PC's 4:3 shape, exact (dots and lines of two
// neighbouring sizes) or in whole pixels (the nearest shape, named in the title). Keys wait in the one
// KeyQueue of every backend (console/key_queue.h). Ctrl+C and closing the window are the break (the mark is
// set and a key queued, so the console ends the program at its next key or print); so are SIGINT and SIGTERM,
// which SDL turns into a quit, and SIGHUP (a logout), unless it was ignored when the window opened.
//
// A steering key typed in lower case while Caps Lock is off sets the title to "Zigzo - Caps Lock is
// off" until Caps Lock is on again (the game is not told).
//
// Gamepads through SDL's game controller API, plugged in before or while the game runs: the d-pad
// and the left stick steer, the buttons give the keys of console/device_keys.h (A and Start Space,
// B Backspace, X C, Y L, Back Q; at the title A and Start C too), and a name is typed with the pad as
// on arcade tables (PadKeys). Pads are read as a wait ends (a key, the tick, a blink edge, or at most
// PadReadMs), never polled while it sleeps.
//
// The mouse pointer is hidden while it rests on the window, from the start (a window opening under
// a resting pointer does not show it), and shows as soon as it moves, for PointerRestMs.
//
// Only the cells that changed are drawn, only their rectangle goes to the texture (and, with SDL's
// software renderer, scaled to the display server), and a frame is
// presented only when something changed (a cell, the cursor, a blink phase, the window's size, an
// expose). Blinking text and the cursor keep the VGA's rhythm from the clock's monotonic time: while
// the screen has either, waiting wakes at each blink edge; otherwise it sleeps until a key or the tick.
//
// SDL is process-wide: only one WindowPlatform may exist at a time. Not thread-safe.

#include "console/device_keys.h"
#include "console/key_queue.h"
#include "console/platform.h"
#include "platform/clock.h"
#include "platform/raster/raster.h"
#include "platform/window/layout.h"
#include "platform/window/wayland_canvas.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;
struct _SDL_GameController;
union SDL_Event;

namespace zigzo {

// The window's time: the machine's clocks, or in a test one that moves only as the test says
// (testing/window_testing.h), so that blinking and the pointer's rest are counted exactly.
class WindowClock {
  public:
    virtual ~WindowClock() = default;
    // Microseconds of a clock that never jumps, from an unspecified start.
    virtual std::int64_t monotonicUs() = 0;
    virtual LocalNow localNow() = 0;
    // Waits up to `ms` for the window system's next event: false when none came.
    virtual bool waitEvent(SDL_Event& event, int ms) = 0;
};

// While a joystick is attached, the longest a wait sleeps before the pads are read again: in play
// they are read at every tick the game waits for, at a title waiting for a key twice a second.
inline constexpr std::int64_t PadReadMs = 500;

// How long the pointer shows after it last moved.
inline constexpr std::int64_t PointerRestMs = 2000;

struct WindowOptions {
    Aspect aspect = Aspect::SquarePixels;
    // None: the VGA's 9-dot cells where the first window shows them at the scale 8-dot ones would
    // have, else 8-dot ones.
    std::optional<CellWidth> cellWidth = CellWidth::EightDots;
    bool fullscreen = false;
    // The first window size is the frame (640 or 720 x 400) times this; 0 picks the largest that fits
    // the display.
    int scale = 0;
    // Or this size (a size kept from the last run), where it fits the display and holds one frame.
    std::optional<WindowSize> size;
    // The window's icon: iconSize x iconSize pixels of R, G, B, A; none when empty.
    std::span<const std::uint8_t> iconRgba;
    int iconSize = 0;
    // When set, a file that gets one line per event of interest, in microseconds of the clock's
    // monotonic time: "key T" when a key is taken from the window system, "frame T" when a frame has
    // been presented (the benchmark's latency figures).
    std::string tracePath;
    // The window's time, which must outlive it; the machine's clocks when none.
    WindowClock* clock = nullptr;
};

// The window's pixels as the renderer holds them, 4 bytes each in memory order R, G, B, A.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class WindowPlatform : public Platform {
  public:
    // Opens the window (hidden until the first frame). Throws std::runtime_error with SDL's reason
    // when the window cannot be made, "no display" when SDL found only a driver that shows nothing
    // (offscreen, dummy) and SDL_VIDEODRIVER did not ask for it, and when the trace file is not a
    // regular file that can be written; std::logic_error while another WindowPlatform exists,
    // FontError when the font is not 8 x 16.
    explicit WindowPlatform(Font font, WindowOptions options = {});
    ~WindowPlatform() override;
    WindowPlatform(const WindowPlatform&) = delete;
    WindowPlatform& operator=(const WindowPlatform&) = delete;

    // Closes the window and lets SDL go. Idempotent; never throws. Afterwards present() and
    // readKey() do nothing and waitFor() returns at once; the clock and the date still work.
    void giveBack() noexcept;

    // What the window shows is a replay's: a pad's buttons are the viewer's keys (console/device_keys.h).
    void showingReplay() { padKeys_.showingReplay(); }

    void present(const Grid& cells, const Cursor& cursor) override;
    std::optional<KeyPress> readKey() override;
    bool breakPressed() override;
    std::int64_t ticksSinceMidnight() override;
    CalendarDate today() override;
    void waitFor(std::optional<std::int64_t> tick) override;
    // A replay's status line, in the title bar after the game's name: "Zigzo - REPLAY 1:02 / 2:13 ...".
    int statusWidth() override { return 160; }
    void showStatus(std::string_view line) override;

    // --- what the window shows, for tests and the benchmark ---
    const Raster& raster() const { return raster_; }
    // The blink phase of the last frame drawn.
    BlinkPhase blinkPhase() const { return phase_; }
    std::int64_t framesPresented() const { return framesPresented_; }
    size_t gamepads() const { return pads_.size(); }
    // The part of the window the last frame handed to the display server: all of it, or where SDL's
    // software renderer keeps the window's pixels, the cells that changed.
    FrameArea lastPresented() const { return lastPresented_; }
    // Whether the renderer keeps the frame presented, so that only changed cells are drawn again.
    bool keepsFrame() const { return keepsFrame_; }
    Aspect aspect() const { return aspect_; }
    CellWidth cellWidth() const { return raster_.cellWidth(); }
    bool fullscreen() const { return fullscreen_; }
    bool pointerShown() const { return pointerShown_; }
    // The window's size when not in full screen (the last one it had there).
    WindowSize windowedSize() const { return windowedSize_; }
    SDL_Window* sdlWindow() const { return window_.get(); }
    // Where the frame lies in the window's pixels now.
    FrameArea area() const;
    // The window's pixels: those presented last where the renderer keeps them (SDL's software
    // renderer), else the last frame drawn again.
    WindowPixels readPixels();

  private:
    struct SdlSession {
        SdlSession();
        ~SdlSession();
        SdlSession(const SdlSession&) = delete;
        SdlSession& operator=(const SdlSession&) = delete;
    };
    struct Destroy {
        void operator()(SDL_Window* window) const;
        void operator()(SDL_Renderer* renderer) const;
        void operator()(SDL_Texture* texture) const;
        void operator()(_SDL_GameController* controller) const;
    };

    void makeTexture();
    // With the Wayland canvas: a canvas, renderer and texture of the window's new size, when it
    // has one (true then: the frame is to be drawn whole). Throws when nothing can be drawn.
    bool fitCanvas();
    SDL_Surface* frameSurface(); // the pixels the renderer draws into: the canvas or SDL's window surface
    // The frame to the display server: only `part` where the rest is kept there, else all of it.
    void presentPart(const SDL_Rect* part);
    void pump(); // takes every waiting event; never blocks
    void handle(const SDL_Event& event);
    void update(); // draws what changed and presents a frame when anything did
    // Draws the whole window, or only this part of the frame where the renderer keeps the last one:
    // then returns the part of the window drawn.
    std::optional<FrameArea> render(const PixelRect* only = nullptr);
    // That part of a frame stretched unevenly, written into the window's memory by the renderer's
    // rule; nothing when it cannot be.
    std::optional<FrameArea> stretchPart(const PixelRect& only, const FrameArea& frame);
    void trace(const char* what);
    void showPointer(bool shown);
    void noteCapsLock(bool off);
    void setFullscreen(bool wanted);
    void drawMarginNote(const FrameArea& frame); // the Caps Lock note, where full screen hides the title
    void showTitle();                 // "Zigzo", the shape when not square pixels, the Caps Lock note
    void padButton(PadButton button); // a gamepad's (its stick as the d-pad)
    void stepScale(int step);
    void switchCellWidth();
    std::optional<WindowSize> usableSpace() const; // for a window on its display
    // The milliseconds to the next moment the window must act on its own (a blink edge, the pointer
    // to hide), if there is one; hides the pointer when its time has come.
    std::optional<std::int64_t> nextWakeMs();

    std::int64_t nowMs() { return clock_->monotonicUs() / 1000; }

    WindowClock* clock_;
    Raster raster_;
    std::optional<SdlSession> session_;
    std::unique_ptr<SDL_Window, Destroy> window_;
    std::unique_ptr<WaylandCanvas> canvas_; // on Wayland, where SDL 2 would need OpenGL
    std::unique_ptr<SDL_Renderer, Destroy> renderer_;
    std::unique_ptr<SDL_Texture, Destroy> texture_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace_{nullptr, std::fclose};

    bool owner_ = false; // this one holds SDL
    Aspect aspect_;
    bool fullscreen_;
    bool shown_ = false;        // the window is hidden until the first frame
    bool redrawWanted_ = false; // the window must be drawn again although no cell changed
    BlinkPhase phase_{};
    bool keepsFrame_ = false; // the renderer draws into memory that keeps the frame presented
    FrameArea drawnArea_{};   // where the last whole frame went
    FrameArea lastPresented_{};
    std::int64_t framesPresented_ = 0;
    WindowSize windowedSize_{};
    WindowSize windowedPlace_{};  // where the window was before full screen (x, y)
    bool selfFullscreen_ = false; // full screen made by the window itself, with no window manager
    bool capsLockNoted_ = false;
    std::string title_ = "Zigzo";
    std::string status_; // a replay's, in the title
    bool pointerShown_ = true;
    std::int64_t pointerMovedMs_ = 0;
    bool pointerEntered_ = false;         // the pointer came over the window: its next motion is no move
    std::optional<WindowSize> pointerAt_; // where it was last seen over the window

    struct Pad {
        std::int32_t id = -1; // SDL's instance id of its joystick
        std::unique_ptr<_SDL_GameController, Destroy> controller;
        PadStick stick;
    };
    std::vector<Pad> pads_;
    PadKeys padKeys_; // what the pads' buttons give on the screen shown

    KeyQueue keys_;
    std::optional<Grid> cells_; // the last grid presented
    Cursor cursor_{};
};

} // namespace zigzo
