#include "platform/window/window_platform.h"

#include "platform/clock.h"
#include "platform/window/key_map.h"
#include "platform/window/screenshot.h"
#include "platform/window/wayland_canvas.h"
#include "platform/window/x11_shutdown.h"
#include "platform/window/x11_window_manager.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {

namespace {

constexpr int Nine = 720; // the frame's width in 9-dot cells

bool running = false; // a WindowPlatform holds SDL

// SIGHUP (a logout, the terminal that started the game closing) is the break too, as SIGINT and
// SIGTERM are through SDL: the game ends as with Ctrl+C and the window's settings are kept. The
// handler leaves a note and, where SDL handles SIGTERM, raises that: SDL's sleep goes on through
// other signals, but SIGTERM ends it with a quit.
volatile std::sig_atomic_t hangupSeen = 0;
volatile std::sig_atomic_t forwardAsTerm = 0;
struct sigaction hangupBefore {};
bool hangupTaken = false;

extern "C" void noteHangup(int) {
    hangupSeen = 1;
    if (forwardAsTerm) raise(SIGTERM);
}

void takeHangup() {
    struct sigaction now {};
    if (sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return; // nohup: left so
    struct sigaction term {};
    forwardAsTerm =
        sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN;
    struct sigaction mine {};
    mine.sa_handler = noteHangup;
    sigemptyset(&mine.sa_mask);
    hangupSeen = 0;
    hangupTaken = sigaction(SIGHUP, &mine, &hangupBefore) == 0;
}

void giveHangupBack() {
    if (hangupTaken) sigaction(SIGHUP, &hangupBefore, nullptr);
    hangupTaken = false;
}

// SDL keeps only its latest message, so call this right after the call that failed, before any
// clean-up.
std::runtime_error sdlError(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

// SDL's drivers that show nothing. SDL falls back to them when no display can be reached, and the
// game would then play unseen for ever; only one that SDL_VIDEODRIVER names (a test's) is taken.
bool showsNothing(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// Whether the comma-separated list of SDL_VIDEODRIVER names `driver` (SDL compares without case).
bool askedFor(std::string_view driver, const char* requested) {
    std::string_view list = requested ? requested : "";
    while (!list.empty()) {
        // The last name has no comma after it: find() gives npos, which is cut to the length of
        // the list. With "x11,dummy" the first round takes 3 characters and drops 4, the second
        // takes 5 and drops 5, and the empty list ends the loop.
        const size_t comma = std::min(list.find(','), list.size());
        const std::string_view name = list.substr(0, comma);
        if (name.size() == driver.size() &&
            std::equal(name.begin(), name.end(), driver.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return false;
}

std::string noDisplayReason() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty string counts as unset.
    const bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
    if (!hasX11 && !hasWayland) return "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    std::string named;
    if (hasX11) named = std::string("DISPLAY=") + x11;
    if (hasWayland) named += (named.empty() ? "" : " and ") + std::string("WAYLAND_DISPLAY=") + wayland;
    return "no display (" + named + " cannot be reached)";
}

// The trace file, emptied: only a regular file (made when missing), opened without blocking so that
// a FIFO in its place cannot hold the start up.
std::FILE* openTrace(const std::string& path) {
    const auto failure = [&](const char* why) {
        return std::runtime_error("cannot write the trace file " + path + ": " + why);
    };
    // O_TRUNC is left out on purpose: the file is emptied below, once it is known to be a regular
    // one.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    // ENXIO: a FIFO that nobody reads, or a device without its driver.
    if (fd < 0) throw failure(errno == ENXIO ? "not a regular file" : std::strerror(errno));
    struct stat info {};
    // The order matters: each test runs only when those before it passed, so ftruncate sees
    // nothing but a regular file. A null result means that all three passed.
    const char* why = fstat(fd, &info) != 0    ? std::strerror(errno)
                      : !S_ISREG(info.st_mode) ? "not a regular file"
                      : ftruncate(fd, 0) != 0  ? std::strerror(errno)
                                               : nullptr;
    // From here a successful fdopen owns the descriptor, and closing the stream closes it. When
    // there is no stream, the descriptor is closed by hand below, after errno has been read.
    std::FILE* file = why ? nullptr : fdopen(fd, "w");
    if (!file) {
        if (!why) why = std::strerror(errno);
        close(fd);
        throw failure(why);
    }
    return file;
}

class MachineClock : public WindowClock {
  public:
    std::int64_t monotonicUs() override { return zigzo::monotonicUs(); }
    LocalNow localNow() override { return zigzo::localNow(); }
    bool waitEvent(SDL_Event& event, int ms) override { return SDL_WaitEventTimeout(&event, ms) != 0; }
};

MachineClock machineClock;

// SDL itself, not the version built against: under sdl2-compat (SDL 2 over SDL 3) 2.x.50 or later.
SDL_version linkedSdl() {
    SDL_version version{};
    SDL_GetVersion(&version);
    return version;
}

bool overSdl3() {
    return linkedSdl().patch >= 50;
}

// Whether libdecor, which SDL takes for a window's decorations where the compositor draws none,
// has a plugin to draw them with. Without one it prints two lines and draws nothing, as SDL does
// without libdecor.
bool libdecorHasPlugin() {
#ifdef ZIGZO_LIBDECOR_PLUGIN_DIR
    const char* chosen = std::getenv("LIBDECOR_PLUGIN_DIR");
    DIR* folder = opendir(chosen && *chosen ? chosen : ZIGZO_LIBDECOR_PLUGIN_DIR);
    if (!folder) return false;
    bool found = false;
    while (const dirent* entry = readdir(folder))
        if (std::strstr(entry->d_name, ".so")) found = true;
    closedir(folder);
    return found;
#else
    return true; // where it is is not known: left to libdecor
#endif
}

// The stand-in Vulkan loader beside the executable (sdl_vulkan_stub.cpp), where it is a regular file.
std::optional<std::string> vulkanStub() {
#ifdef ZIGZO_SDL_VULKAN_STUB
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const std::filesystem::path stub = self.parent_path() / ZIGZO_SDL_VULKAN_STUB;
    if (!std::filesystem::is_regular_file(stub, error)) return std::nullopt;
    return stub.string();
#else
    return std::nullopt;
#endif
}

} // namespace

WindowPlatform::SdlSession::SdlSession() {
    // A window of text leaves the screen saver alone, and its pixels are never smoothed.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // SDL's software renderer straight into the window's memory, where a step redraws a few cells:
    // cheaper than an OpenGL context for a 640 x 400 frame (a tenth of the CPU time, a seventh of the
    // memory, a third of the start-up, and no GL driver needed). SDL_RENDER_DRIVER overrides it.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The window's class (X11) and app id (Wayland) name the desktop entry, so the desktop shows its
    // icon and name; SDL 2.26 reads them from the environment, where a player's own choice stays.
    setenv("SDL_VIDEO_X11_WMCLASS", ZIGZO_APP_ID, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", ZIGZO_APP_ID, 0);
    // Nothing to show on and nothing asked for: said at once in one line. (SDL would try Wayland's
    // default socket, and libwayland print a line of its own when XDG_RUNTIME_DIR is unset.)
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("XDG_RUNTIME_DIR") &&
        unset("SDL_VIDEODRIVER") && !SDL_GetHint(SDL_HINT_VIDEODRIVER))
        throw std::runtime_error("cannot open a window: " + noDisplayReason());
    // SDL before 2.30 crashes in SDL_Init on a Wayland display without a seat (a headless
    // compositor, a kiosk with nothing plugged in). There the window goes to X11 if it was not
    // asked for Wayland and there is an X display; else one line says why there is no window.
    const SDL_version linked = linkedSdl();
    const char* drivers = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool named = drivers && *drivers;
    if ((linked.major == 2 && linked.minor < 30) && (!named || askedFor("wayland", drivers)))
        if (const std::optional<std::string> seatless = waylandDisplayWithoutSeat()) {
            if (named || unset("DISPLAY"))
                throw std::runtime_error("cannot open a window: the Wayland display (" + *seatless +
                                         ") has no seat, so no keyboard");
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        }
    if (!libdecorHasPlugin()) SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw sdlError("cannot open a window");
    takeHangup();
    // Gamepads where SDL has them; without, the keyboard alone. With none plugged in, waiting still
    // sleeps until an event (standing still, one wakeup a tick as before).
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

WindowPlatform::SdlSession::~SdlSession() {
    giveHangupBack();
    SDL_Quit();
}

// One deleter type serves all four SDL handles: the pointer's type picks the overload, and a
// unique_ptr does not call it for null.
void WindowPlatform::Destroy::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}
void WindowPlatform::Destroy::operator()(SDL_Renderer* renderer) const {
    SDL_DestroyRenderer(renderer);
}
void WindowPlatform::Destroy::operator()(SDL_Texture* texture) const {
    SDL_DestroyTexture(texture);
}
void WindowPlatform::Destroy::operator()(SDL_GameController* controller) const {
    SDL_GameControllerClose(controller);
}

WindowPlatform::WindowPlatform(Font font, WindowOptions options)
    : clock_(options.clock ? options.clock : &machineClock),
      raster_(std::move(font), options.cellWidth.value_or(CellWidth::EightDots)), aspect_(options.aspect),
      fullscreen_(options.fullscreen) {
    if (running) throw std::logic_error("a window platform is already running");
    running = true;
    owner_ = true;
    try {
        session_.emplace();
        if (const char* driver = SDL_GetCurrentVideoDriver();
            driver && showsNothing(driver) && !askedFor(driver, SDL_GetHint(SDL_HINT_VIDEODRIVER)))
            throw std::runtime_error("cannot open a window: " + noDisplayReason());
        const std::optional<WindowSize> usable = usableSpace();
        if (!options.cellWidth) {
            // The VGA's 9-dot cells where the first window shows them as large as 8-dot ones.
            const auto keeps = [&](const WindowSize& space) {
                return space.width >= windowSizeFor(1, aspect_, Nine).width &&
                       scaleOfWindow(space.width, space.height, aspect_, Nine) ==
                           scaleOfWindow(space.width, space.height, aspect_, FrameWidth);
            };
            bool nine = false;
            if (options.size && options.size->height >= FrameHeight &&
                (!usable || (options.size->width <= usable->width && options.size->height <= usable->height)))
                nine = keeps(*options.size);
            else if (options.scale > 0)
                nine = !usable || (windowSizeFor(options.scale, aspect_, Nine).width <= usable->width);
            else
                nine = usable && keeps(*usable);
            if (nine) raster_.setCellWidth(CellWidth::NineDots);
        }
        WindowSize size = windowSizeFor(options.scale, aspect_, raster_.width());
        if (options.size && options.size->width >= raster_.width() && options.size->height >= FrameHeight &&
            (!usable || (options.size->width <= usable->width && options.size->height <= usable->height)))
            size = *options.size;
        else if (options.scale <= 0)
            size = windowSizeFor(
                usable ? std::max(1, scaleOfWindow(usable->width, usable->height, aspect_, raster_.width()))
                       : 1,
                aspect_, raster_.width());
        windowedSize_ = size;
        const bool startFullscreen = fullscreen_;
        fullscreen_ = false;
        // On Wayland SDL 2 would show the software renderer's window surface through an OpenGL
        // renderer of its own: there the frame goes to the compositor in shared memory instead.
        // (SDL_RENDER_DRIVER naming another renderer is the player's choice, and kept.)
        const char* renderDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        const bool onCanvas =
            !overSdl3() &&
            std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "wayland" &&
            renderDriver && SDL_strcasecmp(renderDriver, "software") == 0;
        const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
        // SDL 2 loads OpenGL for any window on Wayland but one for Vulkan: this one asks for Vulkan,
        // with the stand-in loader built beside the game, which makes no Vulkan either.
        if (const std::optional<std::string> stub = onCanvas ? vulkanStub() : std::nullopt) {
            setenv("SDL_VULKAN_LIBRARY", stub->c_str(), 0); // SDL 2 reads it there; a player's own stays
            window_.reset(SDL_CreateWindow("Zigzo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                           size.width, size.height, flags | SDL_WINDOW_VULKAN));
        }
        if (!window_)
            window_.reset(SDL_CreateWindow("Zigzo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                           size.width, size.height, flags));
        if (!window_) throw sdlError("cannot open a window");
        if (options.iconSize > 0 &&
            options.iconRgba.size() == static_cast<size_t>(options.iconSize) * options.iconSize * 4) {
            // SDL copies the pixels; the surface only lends them.
            if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
                    const_cast<std::uint8_t*>(options.iconRgba.data()), options.iconSize, options.iconSize,
                    32, options.iconSize * 4, SDL_PIXELFORMAT_RGBA32)) {
                SDL_SetWindowIcon(window_.get(), icon);
                SDL_FreeSurface(icon);
            }
        }
        // Smaller, the frame would lose whole rows and columns of font dots.
        SDL_SetWindowMinimumSize(window_.get(), raster_.width(), FrameHeight);
        if (onCanvas) {
            canvas_ = WaylandCanvas::open(window_.get(), size.width, size.height);
            if (canvas_) renderer_.reset(SDL_CreateSoftwareRenderer(canvas_->surface()));
            if (!renderer_) canvas_.reset();
        }
        if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
        if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_) throw sdlError("cannot draw in the window");
        // SDL 2's software renderer draws into the window's memory (or the canvas), which keeps the
        // frame. Under sdl2-compat what was presented is not kept, so a frame drawn only where cells
        // changed would show the rest wrong: every frame is whole.
        SDL_RendererInfo info{};
        keepsFrame_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
                      std::string(info.name) == "software" && !overSdl3();
        makeTexture();
        if (!options.tracePath.empty()) {
            trace_.reset(openTrace(options.tracePath));
            std::setvbuf(trace_.get(), nullptr, _IOLBF, 0); // each line out at once, for a reader meanwhile
        }
        // Full screen as F11 makes it, from the window's own size and place.
        if (startFullscreen) setFullscreen(true);
        showPointer(false);
        SDL_StartTextInput();
    } catch (...) {
        giveBack();
        throw;
    }
}

WindowPlatform::~WindowPlatform() {
    giveBack();
}

void WindowPlatform::giveBack() noexcept {
    if (!owner_) return;
    if (trace_) std::fflush(trace_.get());
    trace_.reset();
    std::optional<StaleWakeupGuard> guard;
    if (session_ && std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "x11")
        guard.emplace();
    pads_.clear();
    texture_.reset();
    renderer_.reset();
    canvas_.reset(); // its buffers before the window's surface
    window_.reset();
    session_.reset();
    running = false;
    owner_ = false;
}

// The texture has the size of the raster in dots, and scaling happens when it is copied to the
// window. It must be made again whenever the cell width changes or the device is lost. If that
// fails, texture_ is null and update() does nothing.
void WindowPlatform::makeTexture() {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     raster_.width(), raster_.height()));
    if (!texture_) throw sdlError("cannot make the window's texture");
    raster_.invalidate(); // the new texture is blank: the next draw fills all of it
}

bool WindowPlatform::fitCanvas() {
    if (!canvas_) return false;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    if (width == canvas_->width() && height == canvas_->height()) return false;
    texture_.reset();
    renderer_.reset();
    // The old size is kept where the new one cannot be had: the frame still shows, cut or boxed.
    canvas_->resize(width, height);
    renderer_.reset(SDL_CreateSoftwareRenderer(canvas_->surface()));
    if (!renderer_) throw sdlError("cannot draw in the window");
    makeTexture();
    redrawWanted_ = true;
    return true;
}

SDL_Surface* WindowPlatform::frameSurface() {
    return canvas_ ? canvas_->surface() : SDL_GetWindowSurface(window_.get());
}

void WindowPlatform::presentPart(const SDL_Rect* part) {
    SDL_RenderFlush(renderer_.get());
    if (canvas_)
        canvas_->present(part);
    else if (part)
        SDL_UpdateWindowSurfaceRects(window_.get(), part, 1);
    else
        SDL_RenderPresent(renderer_.get());
}

void WindowPlatform::trace(const char* what) {
    if (trace_) std::fprintf(trace_.get(), "%s %lld\n", what, static_cast<long long>(clock_->monotonicUs()));
}

// The space for a window on its display, or on display 0 while there is no window yet or SDL
// cannot tell. Usable bounds of 1920 x 1080 give 1920 x 1032. Without a value the callers set no
// upper limit.
std::optional<WindowSize> WindowPlatform::usableSpace() const {
    SDL_Rect usable{};
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_.get())) : 0;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return std::nullopt;
    return WindowSize{usable.w, usable.h - 48}; // room for the window's title bar
}

// Steps from the size the window has now, which the player may have dragged to something between
// two scales. With square pixels, 1000 rows count as scale 2, so a step up asks for 1200 rows and
// a step down for 400.
void WindowPlatform::stepScale(int step) {
    if (fullscreen_) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    const int scale = scaleOfWindow(width, height, aspect_, raster_.width()) + step;
    const WindowSize wanted = windowSizeFor(scale, aspect_, raster_.width());
    const std::optional<WindowSize> usable = usableSpace();
    // Only growing is checked against the screen, so a window that is already too large can still
    // be made smaller.
    if (scale < 1 || (step > 0 && usable && (wanted.width > usable->width || wanted.height > usable->height)))
        return;
    SDL_SetWindowSize(window_.get(), wanted.width, wanted.height);
    windowedSize_ = wanted;
    redrawWanted_ = true;
}

void WindowPlatform::switchCellWidth() {
    // Kept before the raster changes, because the window's present size has to be judged by the
    // old frame.
    const int oldWidth = raster_.width();
    raster_.setCellWidth(raster_.cellWidth() == CellWidth::EightDots ? CellWidth::NineDots
                                                                     : CellWidth::EightDots);
    makeTexture();
    SDL_SetWindowMinimumSize(window_.get(), raster_.width(), FrameHeight);
    int width = 0, height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    // A window at a whole scale keeps its scale.
    const int scale = scaleOfWindow(width, height, aspect_, oldWidth);
    // Only a window that is exactly a whole scale of the old frame is resized: with square pixels,
    // 1280 x 800 is scale 2 of 640 x 400 and becomes 1440 x 800. One of 1300 x 800 keeps its size,
    // and the frame is fitted into it anew.
    if (!fullscreen_ && windowSizeFor(scale, aspect_, oldWidth) == WindowSize{width, height}) {
        const WindowSize wanted = windowSizeFor(scale, aspect_, raster_.width());
        SDL_SetWindowSize(window_.get(), wanted.width, wanted.height);
        windowedSize_ = wanted;
    }
    redrawWanted_ = true;
}

void WindowPlatform::setFullscreen(bool wanted) {
    redrawWanted_ = true;
    if (wanted) {
        SDL_GetWindowPosition(window_.get(), &windowedPlace_.width, &windowedPlace_.height);
        SDL_Rect display{};
        if (x11WithoutWindowManager(window_.get()) &&
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &display) == 0) {
            // Nobody to ask: the window covers the display by itself, without its border.
            SDL_SetWindowBordered(window_.get(), SDL_FALSE);
            SDL_SetWindowPosition(window_.get(), display.x, display.y);
            SDL_SetWindowSize(window_.get(), display.w, display.h);
            SDL_RaiseWindow(window_.get());
            selfFullscreen_ = true;
            fullscreen_ = true;
            return;
        }
        if (SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) fullscreen_ = true;
        return;
    }
    if (selfFullscreen_) {
        SDL_SetWindowBordered(window_.get(), SDL_TRUE);
        selfFullscreen_ = false;
    } else if (SDL_SetWindowFullscreen(window_.get(), 0) != 0) {
        return;
    }
    fullscreen_ = false;
    // The window's own size and place again, whether or not a window manager restores them.
    SDL_SetWindowSize(window_.get(), windowedSize_.width, windowedSize_.height);
    SDL_SetWindowPosition(window_.get(), windowedPlace_.width, windowedPlace_.height);
}

void WindowPlatform::noteCapsLock(bool off) {
    if (off == capsLockNoted_) return;
    capsLockNoted_ = off;
    showTitle();
    if (fullscreen_) redrawWanted_ = true; // the note in the margin comes or goes
}

void WindowPlatform::drawMarginNote(const FrameArea& frame) {
    // Full screen hides the title: the note goes in the black below the frame, in the game's own
    // letters (each font dot two pixels wide, as on the 40-column screen), grey as the VGA's 7. A
    // replay's status line goes there before it (the viewer's keys are not the game's).
    const std::string_view Note = !status_.empty() ? std::string_view(status_)
                                  : capsLockNoted_ ? std::string_view("Caps Lock is off")
                                                   : std::string_view();
    if (!fullscreen_ || Note.empty()) return;
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &outputWidth, &outputHeight);
    const int margin = outputHeight - (frame.y + frame.height);
    const int noteWidth = static_cast<int>(Note.size()) * 16;
    const int scale = std::min(
        {margin / (CellPixelHeight + 8), outputWidth / noteWidth, std::max(1, frame.height / FrameHeight)});
    if (scale < 1) return; // no room: the title alone says it
    std::vector<std::uint8_t> pixels(static_cast<size_t>(noteWidth) * CellPixelHeight * 4, 0);
    const Font& font = raster_.font();
    for (size_t i = 0; i < Note.size(); ++i)
        for (int y = 0; y < CellPixelHeight; ++y) {
            const std::uint8_t bits =
                font.rows[static_cast<size_t>(static_cast<unsigned char>(Note[i])) * CellPixelHeight + y];
            for (int x = 0; x < 16; ++x) {
                std::uint8_t* pixel = &pixels[(static_cast<size_t>(y) * noteWidth + i * 16 + x) * 4];
                const bool ink = bits & (0x80 >> (x / 2));
                pixel[0] = pixel[1] = pixel[2] = ink ? 0xAA : 0;
                pixel[3] = 255;
            }
        }
    SDL_Texture* note = SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                          noteWidth, CellPixelHeight);
    if (!note) return;
    SDL_UpdateTexture(note, nullptr, pixels.data(), noteWidth * 4);
    const SDL_Rect target{(outputWidth - noteWidth * scale) / 2,
                          frame.y + frame.height + (margin - CellPixelHeight * scale) / 2, noteWidth * scale,
                          CellPixelHeight * scale};
    SDL_RenderCopy(renderer_.get(), note, nullptr, &target);
    SDL_RenderFlush(renderer_.get());
    SDL_DestroyTexture(note);
}

void WindowPlatform::showTitle() {
    std::string title = "Zigzo";
    if (const std::string shape = shapeNote(aspect_, area()); !shape.empty()) title += " - " + shape;
    if (capsLockNoted_) title += " - Caps Lock is off";
    if (!status_.empty()) title += " - " + status_;
    if (title == title_) return;
    title_ = title;
    SDL_SetWindowTitle(window_.get(), title.c_str());
}

void WindowPlatform::showStatus(std::string_view line) {
    if (line == status_) return;
    status_ = line;
    showTitle();
    if (fullscreen_) redrawWanted_ = true; // the line in the margin changes
}

void WindowPlatform::padButton(PadButton button) {
    const std::vector<KeyPress> keys = padKeys_.press(button, !keys_.empty());
    if (!keys.empty()) trace("key");
    for (const KeyPress& key : keys)
        keys_.push(key);
}

void WindowPlatform::showPointer(bool shown) {
    if (shown != pointerShown_) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    pointerShown_ = shown;
}

void WindowPlatform::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            if (std::any_of(pads_.begin(), pads_.end(), [&](const Pad& pad) { return pad.id == id; }))
                SDL_GameControllerClose(controller); // already open: SDL counts each open
            else
                pads_.push_back({id, std::unique_ptr<SDL_GameController, Destroy>(controller), {}});
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        std::erase_if(pads_, [&](const Pad& pad) { return pad.id == event.cdevice.which; });
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        padButton(padButtonOf(event.cbutton.button));
        break;
    case SDL_CONTROLLERAXISMOTION:
        for (Pad& pad : pads_) {
            if (pad.id != event.caxis.which) continue;
            // A pad being unplugged gives no keys: SDL 3 (under sdl2-compat) recentres its axes then,
            // replaying a position the stick had long left before it reads 0.
            if (!SDL_GameControllerGetAttached(pad.controller.get())) break;
            const bool across = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX;
            if (!across && event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) break;
            // SDL's axes run from -32768 to 32767.
            if (const std::optional<GameKey> key =
                    pad.stick.move(across ? StickAxis::Across : StickAxis::Down, event.caxis.value / 32767.0))
                padButton(dpadButtonOf(*key));
        }
        break;
    case SDL_MOUSEMOTION: {
        // The window coming to lie under a resting pointer (it opens there, or one over it closes)
        // gives a motion to where the pointer already is: only a move away from there shows it.
        const bool moved = !pointerEntered_ && !(pointerAt_ && pointerAt_->width == event.motion.x &&
                                                 pointerAt_->height == event.motion.y);
        pointerEntered_ = false;
        pointerAt_ = WindowSize{event.motion.x, event.motion.y};
        if (!moved) break;
        pointerMovedMs_ = nowMs();
        showPointer(true);
        break;
    }
    case SDL_QUIT: // the window closed, or SIGINT or SIGTERM
        keys_.markBreak();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) keys_.markBreak();
        if (event.window.event == SDL_WINDOWEVENT_ENTER) pointerEntered_ = true;
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) pointerAt_.reset();
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !fullscreen_ &&
            !(SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN))
            windowedSize_ = {event.window.data1, event.window.data2};
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED)
            redrawWanted_ = true;
        break;
    case SDL_KEYDOWN: {
        if (event.key.keysym.mod & KMOD_CAPS) noteCapsLock(false);
        const KeyDownMeaning meaning = meaningOfKeyDown(event.key.keysym.sym, event.key.keysym.mod);
        if (meaning.command == WindowCommand::Key) {
            trace("key");
            padKeys_.keyFromElsewhere();
            keys_.push(meaning.key);
        } else if (meaning.command == WindowCommand::Break) {
            keys_.markBreak();
        } else if (meaning.command == WindowCommand::ToggleFullscreen && !event.key.repeat) {
            setFullscreen(!fullscreen_);
        } else if (meaning.command == WindowCommand::ToggleAspect && !event.key.repeat) {
            aspect_ = aspect_ == Aspect::SquarePixels ? Aspect::Pc4x3
                      : aspect_ == Aspect::Pc4x3      ? Aspect::Pc4x3WholePixels
                                                      : Aspect::SquarePixels;
            redrawWanted_ = true;
        } else if (meaning.command == WindowCommand::ToggleCellWidth && !event.key.repeat) {
            try {
                switchCellWidth();
            } catch (const std::runtime_error&) {
                keys_.markBreak(); // no texture for the frame: the program ends as if the window closed
            }
        } else if (meaning.command == WindowCommand::Screenshot && !event.key.repeat) {
            try {
                const std::filesystem::path path =
                    saveScreenshot(screenshotFolder(), screenshotStamp(), raster_.width(), raster_.height(),
                                   raster_.frame());
                std::fprintf(stderr, "zigzo-window: screenshot saved as %s\n", path.c_str());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zigzo-window: %s\n", e.what());
            }
        } else if (meaning.command == WindowCommand::ScaleUp || meaning.command == WindowCommand::ScaleDown) {
            stepScale(meaning.command == WindowCommand::ScaleUp ? 1 : -1);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        if (holdsLowerCaseSteering(event.text.text) && !(SDL_GetModState() & KMOD_CAPS)) noteCapsLock(true);
        const std::vector<KeyPress> keys = keysOfText(event.text.text);
        if (!keys.empty()) {
            trace("key");
            padKeys_.keyFromElsewhere();
        }
        for (const KeyPress& key : keys)
            keys_.push(key);
        break;
    }
    case SDL_RENDER_DEVICE_RESET: // the texture is gone with the device
        try {
            makeTexture();
        } catch (const std::runtime_error&) {
            keys_.markBreak(); // nothing can be shown any more: the program ends as if the window closed
        }
        redrawWanted_ = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
        redrawWanted_ = true;
        break;
    default:
        break;
    }
}

void WindowPlatform::pump() {
    if (!session_) return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
    if (hangupSeen) {
        hangupSeen = 0;
        if (!keys_.breakMarked()) keys_.markBreak(); // SDL's quit of the SIGTERM raised may have done so
    }
    if (pointerShown_ && nowMs() - pointerMovedMs_ >= PointerRestMs) showPointer(false);
    if (redrawWanted_) update();
}

// Worked out afresh on each call, so that a new window size, shape or cell width counts at once.
// The size is the renderer's output, in the pixels that drawing uses.
FrameArea WindowPlatform::area() const {
    int width = 0, height = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    return frameArea(width, height, aspect_, raster_.width());
}

namespace {

// The frame pixel that window pixel `at` (from the frame's edge) shows when `frameSize` pixels are
// stretched over `areaSize` without filtering: SDL's nearest rule, each pixel sampled at its centre
// in 16.16 fixed point, as its software renderer stretches the whole frame.
int nearestSource(int at, int frameSize, int areaSize) {
    const auto step = (static_cast<std::uint32_t>(frameSize) << 16) / static_cast<std::uint32_t>(areaSize);
    return static_cast<int>((step / 2 + step * static_cast<std::uint32_t>(at)) >> 16);
}

// The window pixels [first, last) from the frame's edge that show frame pixels [from, to).
std::pair<int, int> stretchedSpan(int from, int to, int frameSize, int areaSize) {
    int first = areaSize, last = 0;
    for (int at = 0; at < areaSize; ++at) {
        const int source = nearestSource(at, frameSize, areaSize);
        if (source >= to) break;
        if (source < from) continue;
        first = std::min(first, at);
        last = at + 1;
    }
    return {first, std::max(first, last)};
}

} // namespace

std::optional<FrameArea> WindowPlatform::stretchPart(const PixelRect& only, const FrameArea& frame) {
    SDL_Surface* surface = frameSurface();
    if (!surface || frame.x < 0 || frame.y < 0 || frame.x + frame.width > surface->w ||
        frame.y + frame.height > surface->h)
        return std::nullopt;
    const int frameWidth = raster_.width();
    const auto [left, right] = stretchedSpan(only.x, only.x + only.width, frameWidth, frame.width);
    const auto [top, bottom] = stretchedSpan(only.y, only.y + only.height, FrameHeight, frame.height);
    const int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return FrameArea{frame.x, frame.y, 0, 0};
    std::vector<std::uint8_t> part(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    std::vector<size_t> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] =
            static_cast<size_t>(nearestSource(left + x, frameWidth, frame.width)) * 4;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row =
            raster_.pixels() + static_cast<size_t>(nearestSource(top + y, FrameHeight, frame.height)) *
                                   static_cast<size_t>(frameWidth) * 4;
        std::uint8_t* out = &part[static_cast<size_t>(y) * static_cast<size_t>(width) * 4];
        for (size_t x = 0; x < columns.size(); ++x)
            std::memcpy(out + x * 4, row + columns[x], 4);
    }
    SDL_RenderFlush(renderer_.get()); // what the renderer still holds goes first
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return std::nullopt;
    auto* target = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(frame.y + top) * surface->pitch +
                   static_cast<std::ptrdiff_t>(frame.x + left) * surface->format->BytesPerPixel;
    const int converted = SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, part.data(), width * 4,
                                            surface->format->format, target, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (converted != 0) return std::nullopt;
    return FrameArea{frame.x + left, frame.y + top, width, height};
}

std::optional<FrameArea> WindowPlatform::render(const PixelRect* only) {
    const FrameArea frame = area();
    // SDL's software renderer draws into the window's own memory, which keeps the last frame: there
    // only the changed cells are scaled into it again. Where each cell covers whole pixels the
    // renderer does it; else (the 4:3 shape's dots of two sizes) the window pixels that show those
    // cells are worked out by the renderer's own rule and written in, just as the whole frame has them.
    const bool cellsWhole = frame.width % ScreenColumns == 0 && frame.height % ScreenRows == 0;
    if (only && keepsFrame_ && frame == drawnArea_ && !cellsWhole)
        if (const std::optional<FrameArea> part = stretchPart(*only, frame)) return part;
    if (only && keepsFrame_ && frame == drawnArea_ && cellsWhole) {
        const int frameWidth = raster_.width();
        const SDL_Rect source{only->x, only->y, only->width, only->height};
        const SDL_Rect target{
            frame.x + only->x * frame.width / frameWidth, frame.y + only->y * frame.height / FrameHeight,
            only->width * frame.width / frameWidth, only->height * frame.height / FrameHeight};
        SDL_RenderCopy(renderer_.get(), texture_.get(), &source, &target);
        return FrameArea{target.x, target.y, target.w, target.h};
    }
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    const SDL_Rect target{frame.x, frame.y, frame.width, frame.height};
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
    drawnArea_ = frame;
    drawMarginNote(frame);
    showTitle(); // the shape in whole pixels goes with the window's size
    return std::nullopt;
}

void WindowPlatform::update() {
    if (!session_ || !cells_ || !texture_) return;
    if (shown_ && canvas_) {
        try {
            fitCanvas(); // the window's new size: drawn whole below
        } catch (const std::runtime_error&) {
            keys_.markBreak(); // nothing can be shown any more: the program ends as if the window closed
            return;
        }
    }
    phase_ = blinkPhaseAt(nowMs());
    const PixelRect changed = raster_.draw(*cells_, cursor_, phase_);
    if (!changed.empty()) {
        const SDL_Rect rect{changed.x, changed.y, changed.width, changed.height};
        const std::uint8_t* first =
            raster_.pixels() +
            (static_cast<size_t>(changed.y) * raster_.width() + static_cast<size_t>(changed.x)) * 4;
        SDL_UpdateTexture(texture_.get(), &rect, first, raster_.width() * 4);
    } else if (!redrawWanted_) {
        return; // nothing changed: no frame
    }
    if (!shown_) {
        SDL_ShowWindow(window_.get());
        shown_ = true;
        // The compositor's first word may have set another size; its first frame must have it.
        if (canvas_) {
            redrawWanted_ = true;
            return update();
        }
    }
    if (const std::optional<FrameArea> part = render(redrawWanted_ ? nullptr : &changed)) {
        // Only that part goes to the display server (SDL_RenderPresent would send the whole window).
        const SDL_Rect rect{part->x, part->y, part->width, part->height};
        presentPart(&rect);
        lastPresented_ = *part;
    } else {
        presentPart(nullptr);
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
        lastPresented_ = {0, 0, width, height};
    }
    redrawWanted_ = false;
    ++framesPresented_;
    trace("frame");
}

WindowPixels WindowPlatform::readPixels() {
    WindowPixels pixels;
    if (!renderer_) return pixels;
    SDL_GetRendererOutputSize(renderer_.get(), &pixels.width, &pixels.height);
    // Drawn but not presented, so what the player sees and the frame count stay as they are.
    if (!keepsFrame_) render(); // elsewhere what was presented is gone: the same frame drawn again
    pixels.rgba.resize(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4);
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGBA32, pixels.rgba.data(),
                             pixels.width * 4) != 0)
        throw sdlError("cannot read the window's pixels");
    return pixels;
}

void WindowPlatform::present(const Grid& cells, const Cursor& cursor) {
    cells_ = cells;
    cursor_ = cursor;
    padKeys_.shown(cells, cursor);
    update();
}

std::optional<KeyPress> WindowPlatform::readKey() {
    // Events are taken in first, so a key pressed just now is found by this same call. It does not
    // wait: with nothing queued the result is empty.
    pump();
    return keys_.pop();
}

bool WindowPlatform::breakPressed() {
    pump();
    return keys_.breakMarked();
}

std::int64_t WindowPlatform::ticksSinceMidnight() {
    return ticksOfSeconds(clock_->localNow().secondsSinceMidnight);
}

CalendarDate WindowPlatform::today() {
    return clock_->localNow().date;
}

std::optional<std::int64_t> WindowPlatform::nextWakeMs() {
    const std::int64_t now = nowMs();
    std::optional<std::int64_t> wake;
    if (pointerShown_) {
        if (now - pointerMovedMs_ >= PointerRestMs)
            showPointer(false);
        else
            wake = pointerMovedMs_ + PointerRestMs - now;
    }
    if (const std::optional<std::int64_t> toBlinkEdge =
            cells_ ? msToBlinkEdge(*cells_, cursor_, now) : std::nullopt)
        wake = wake ? std::min(*wake, *toBlinkEdge) : *toBlinkEdge;
    if (SDL_NumJoysticks() > 0) wake = wake ? std::min(*wake, PadReadMs) : PadReadMs;
    return wake;
}

void WindowPlatform::waitFor(std::optional<std::int64_t> tick) {
    const std::int64_t startTick = ticksSinceMidnight();
    while (session_) {
        pump();
        if (!keys_.empty() || keys_.breakMarked()) return;
        update(); // a blink phase may have flipped
        const WaitStep step =
            planWait(tick, startTick, clock_->localNow().secondsSinceMidnight, nextWakeMs());
        if (step.done) return;
        SDL_Event event;
        // While any joystick is attached SDL would read it every millisecond of the sleep (930
        // wake-ups a second at a still title). SDL is told not to read the pads during the sleep
        // instead, so that only the display wakes it, and they are read as it ends: the kernel (or
        // SDL's virtual pad) keeps what was pressed meanwhile, and the next pump gives it in order.
        // (Turning the pads' events off, which stops the reading in SDL 2, does not in SDL 3, under
        // sdl2-compat: it reads them all the same, and drops what was pressed.)
        const bool padsHeld = SDL_NumJoysticks() > 0;
        if (padsHeld) SDL_SetHintWithPriority(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0", SDL_HINT_OVERRIDE);
        const bool got = clock_->waitEvent(event, step.sleepMs);
        if (padsHeld) SDL_SetHintWithPriority(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "1", SDL_HINT_OVERRIDE);
        if (got) handle(event);
    }
}

} // namespace zigzo
