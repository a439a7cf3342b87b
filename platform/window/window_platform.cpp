#include "platform/window/window_platform.h"

#include "platform/clock.h"
#include "platform/window/key_map.h"
#include "platform/window/screenshot.h"
#include "platform/window/x11_shutdown.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {

namespace {

bool running = false; // a WindowPlatform holds SDL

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
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    // ENXIO: a FIFO that nobody reads, or a device without its driver.
    if (fd < 0) throw failure(errno == ENXIO ? "not a regular file" : std::strerror(errno));
    struct stat info {};
    const char* why = fstat(fd, &info) != 0    ? std::strerror(errno)
                      : !S_ISREG(info.st_mode) ? "not a regular file"
                      : ftruncate(fd, 0) != 0  ? std::strerror(errno)
                                               : nullptr;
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
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw sdlError("cannot open a window");
    // Gamepads where SDL has them; without, the keyboard alone. With none plugged in, waiting still
    // sleeps until an event (standing still, one wakeup a tick as before).
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

WindowPlatform::SdlSession::~SdlSession() {
    SDL_Quit();
}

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
    : clock_(options.clock ? options.clock : &machineClock), raster_(std::move(font), options.cellWidth),
      aspect_(options.aspect), fullscreen_(options.fullscreen) {
    if (running) throw std::logic_error("a window platform is already running");
    running = true;
    owner_ = true;
    try {
        session_.emplace();
        if (const char* driver = SDL_GetCurrentVideoDriver();
            driver && showsNothing(driver) && !askedFor(driver, SDL_GetHint(SDL_HINT_VIDEODRIVER)))
            throw std::runtime_error("cannot open a window: " + noDisplayReason());
        WindowSize size = windowSizeFor(options.scale, aspect_, raster_.width());
        const std::optional<WindowSize> usable = usableSpace();
        if (options.size && options.size->width >= raster_.width() && options.size->height >= FrameHeight &&
            (!usable || (options.size->width <= usable->width && options.size->height <= usable->height)))
            size = *options.size;
        else if (options.scale <= 0)
            size = windowSizeFor(
                usable ? std::max(1, scaleOfWindow(usable->width, usable->height, aspect_, raster_.width()))
                       : 1,
                aspect_, raster_.width());
        windowedSize_ = size;
        const Uint32 flags =
            SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        window_.reset(SDL_CreateWindow("Zigzo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                       size.height, flags));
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
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
        if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_) throw sdlError("cannot draw in the window");
        // SDL 2's software renderer draws into the window's memory, which keeps the frame. Under
        // sdl2-compat (SDL 2 over SDL 3: version 2.x.50 or later) what was presented is not kept, so
        // a frame drawn only where cells changed would show the rest wrong: every frame is whole.
        SDL_RendererInfo info{};
        SDL_version version{};
        SDL_GetVersion(&version);
        keepsFrame_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
                      std::string(info.name) == "software" && version.patch < 50;
        makeTexture();
        if (!options.tracePath.empty()) {
            trace_.reset(openTrace(options.tracePath));
            std::setvbuf(trace_.get(), nullptr, _IOLBF, 0); // each line out at once, for a reader meanwhile
        }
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
    window_.reset();
    session_.reset();
    running = false;
    owner_ = false;
}

void WindowPlatform::makeTexture() {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     raster_.width(), raster_.height()));
    if (!texture_) throw sdlError("cannot make the window's texture");
    raster_.invalidate(); // the new texture is blank: the next draw fills all of it
}

void WindowPlatform::trace(const char* what) {
    if (trace_) std::fprintf(trace_.get(), "%s %lld\n", what, static_cast<long long>(clock_->monotonicUs()));
}

std::optional<WindowSize> WindowPlatform::usableSpace() const {
    SDL_Rect usable{};
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_.get())) : 0;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return std::nullopt;
    return WindowSize{usable.w, usable.h - 48}; // room for the window's title bar
}

void WindowPlatform::stepScale(int step) {
    if (fullscreen_) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    const int scale = scaleOfWindow(width, height, aspect_, raster_.width()) + step;
    const WindowSize wanted = windowSizeFor(scale, aspect_, raster_.width());
    const std::optional<WindowSize> usable = usableSpace();
    if (scale < 1 || (step > 0 && usable && (wanted.width > usable->width || wanted.height > usable->height)))
        return;
    SDL_SetWindowSize(window_.get(), wanted.width, wanted.height);
    windowedSize_ = wanted;
    redrawWanted_ = true;
}

void WindowPlatform::switchCellWidth() {
    const int oldWidth = raster_.width();
    raster_.setCellWidth(raster_.cellWidth() == CellWidth::EightDots ? CellWidth::NineDots
                                                                     : CellWidth::EightDots);
    makeTexture();
    SDL_SetWindowMinimumSize(window_.get(), raster_.width(), FrameHeight);
    int width = 0, height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    // A window at a whole scale keeps its scale.
    const int scale = scaleOfWindow(width, height, aspect_, oldWidth);
    if (!fullscreen_ && windowSizeFor(scale, aspect_, oldWidth) == WindowSize{width, height}) {
        const WindowSize wanted = windowSizeFor(scale, aspect_, raster_.width());
        SDL_SetWindowSize(window_.get(), wanted.width, wanted.height);
        windowedSize_ = wanted;
    }
    redrawWanted_ = true;
}

void WindowPlatform::noteCapsLock(bool off) {
    if (off == capsLockNoted_) return;
    capsLockNoted_ = off;
    SDL_SetWindowTitle(window_.get(), off ? "Zigzo - Caps Lock is off" : "Zigzo");
}

void WindowPlatform::gameKey(GameKey key) {
    trace("key");
    keys_.push(keyPressOf(key));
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
        if (const std::optional<GameKey> key = gameKeyOfPadButton(padButtonOf(event.cbutton.button)))
            gameKey(*key);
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
                gameKey(*key);
        }
        break;
    case SDL_MOUSEMOTION:
        pointerMovedMs_ = nowMs();
        showPointer(true);
        break;
    case SDL_QUIT: // the window closed, or SIGINT or SIGTERM
        keys_.markBreak();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) keys_.markBreak();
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
            keys_.push(meaning.key);
        } else if (meaning.command == WindowCommand::Break) {
            keys_.markBreak();
        } else if (meaning.command == WindowCommand::ToggleFullscreen && !event.key.repeat) {
            const bool wanted = !fullscreen_;
            if (SDL_SetWindowFullscreen(window_.get(), wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
                fullscreen_ = wanted;
            redrawWanted_ = true;
        } else if (meaning.command == WindowCommand::ToggleAspect && !event.key.repeat) {
            aspect_ = aspect_ == Aspect::SquarePixels ? Aspect::Pc4x3 : Aspect::SquarePixels;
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
        if (!keys.empty()) trace("key");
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
    if (pointerShown_ && nowMs() - pointerMovedMs_ >= PointerRestMs) showPointer(false);
    if (redrawWanted_) update();
}

FrameArea WindowPlatform::area() const {
    int width = 0, height = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    return frameArea(width, height, aspect_, raster_.width());
}

std::optional<FrameArea> WindowPlatform::render(const PixelRect* only) {
    const FrameArea frame = area();
    // SDL's software renderer draws into the window's own memory, which keeps the last frame: there
    // only the changed cells are scaled into it again, where each cell covers whole pixels.
    const bool cellsWhole = frame.width % ScreenColumns == 0 && frame.height % ScreenRows == 0;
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
    return std::nullopt;
}

void WindowPlatform::update() {
    if (!session_ || !cells_ || !texture_) return;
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
    }
    if (const std::optional<FrameArea> part = render(redrawWanted_ ? nullptr : &changed)) {
        // Only that part goes to the display server (SDL_RenderPresent would send the whole window).
        SDL_RenderFlush(renderer_.get());
        const SDL_Rect rect{part->x, part->y, part->width, part->height};
        SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1);
        lastPresented_ = *part;
    } else {
        SDL_RenderPresent(renderer_.get());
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
    update();
}

std::optional<KeyPress> WindowPlatform::readKey() {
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
        if (clock_->waitEvent(event, step.sleepMs)) handle(event);
    }
}

} // namespace zigzo
