#include "platform/web/web_platform.h"

#include "console/device_keys.h"
#include "console/ticks.h"
#include "platform/web/web_async.h"
#include "platform/web/web_frame.h"
#include "platform/web/web_text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <emscripten.h>

// The page's side (web_platform.js) keeps its state in Module.zigzo.

// Puts `width` x `height` RGBA pixels at (x, y) on the canvas.
EM_JS(void, zigzo_web_put, (const std::uint8_t* pixels, int x, int y, int width, int height),
      { Module.zigzo.put(pixels, x, y, width, height); });

EM_JS(void, zigzo_web_clear, (), { Module.zigzo.clear(); });

// A replay's status line, and what the mirror says of it (null where that has not changed).
EM_JS(void, zigzo_web_status, (const char* line, const char* spoken),
      { Module.zigzo.status(UTF8ToString(line), spoken ? UTF8ToString(spoken) : null); });

// The screen's characters as text (web_text.h), for the page's mirror that assistive technology reads.
EM_JS(void, zigzo_web_text, (const char* text, int size), { Module.zigzo.text(UTF8ToString(text, size)); });

// Milliseconds since local midnight now; year, month and day into `date`. The game's clock (`held`)
// leaves out the time the tab has been hidden.
EM_JS(double, zigzo_web_local_time, (int* date, int held), {
    var now = new Date(Date.now() - (held ? Module.zigzo.hiddenMs() : 0));
    HEAP32[date >> 2] = now.getFullYear();
    HEAP32[(date >> 2) + 1] = now.getMonth() + 1;
    HEAP32[(date >> 2) + 2] = now.getDate();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 + now.getMilliseconds();
});

// Sleeps `ms` milliseconds or until a key wakes it, whichever comes first; the page runs meanwhile.
ZIGZO_WEB_ASYNC_JS(void, zigzo_web_sleep, (int ms), { await Module.zigzo.sleep(ms); });

EM_JS(int, zigzo_web_hidden, (), { return Module.zigzo.hidden() ? 1 : 0; });

#ifndef ZIGZO_WEB_ASYNCIFY
// The entry, a function of the program's table, is called once the caller has returned (its frames
// off the stack, the stack pointer back where it was): its promise is left to the page's handler of
// unhandled rejections, which tells of a fault.
EM_JS(void, zigzo_web_run_promising, (std::uintptr_t entry),
      { queueMicrotask(function() { WebAssembly.promising(wasmTable.get(entry))(); }); });
#endif

namespace zigzo::web {

int runSuspendable(int (*entry)()) {
#ifdef ZIGZO_WEB_ASYNCIFY
    return entry();
#else
    zigzo_web_run_promising(reinterpret_cast<std::uintptr_t>(entry));
    return 0;
#endif
}

namespace {

WebPlatform* instance = nullptr;

// How long a wait sleeps at a time while the tab is hidden; showing the tab wakes it at once.
constexpr int HiddenSleepMs = 60'000;

std::int64_t monotonicMs() {
    return static_cast<std::int64_t>(emscripten_get_now());
}

} // namespace

WebPlatform::WebPlatform(Font font) : raster_(std::move(font)) {
    if (instance) throw std::logic_error("a web platform is already running");
    instance = this;
}

WebPlatform::~WebPlatform() {
    giveBack();
    instance = nullptr;
}

void WebPlatform::giveBack(bool keepFrame) {
    if (!active_) return;
    active_ = false;
    keys_.clear();
    if (!keepFrame) zigzo_web_clear();
}

bool WebPlatform::takeKey(const BrowserKey& key) {
    if (!active_ || zigzo_web_hidden()) return false;
    const KeyDecision decision = decideKey(key);
    if (decision.use == KeyUse::Ignored) return false;
    if (decision.use == KeyUse::Break) {
        keys_.markBreak();
    } else {
        pad_.keyFromElsewhere();
        keys_.push(decision.press);
    }
    return true;
}

bool WebPlatform::takePress(KeyPress press) {
    if (!active_ || zigzo_web_hidden()) return false;
    pad_.keyFromElsewhere();
    keys_.push(press);
    return true;
}

bool WebPlatform::takePadButton(PadButton button) {
    if (!active_ || zigzo_web_hidden()) return false;
    const std::vector<KeyPress> presses = pad_.press(button, !keys_.empty());
    for (const KeyPress& press : presses)
        keys_.push(press);
    return !presses.empty();
}

void WebPlatform::draw() {
    if (!presented_ || !active_) return;
    raster_.draw(cells_, cursor_, blinkPhaseAt(monotonicMs()));
    for (const PixelRect& rect : changedCells(raster_.frame(), raster_.redrawnCells(), shown_)) {
        const PixelRect sent = packRect(raster_.frame(), rect, packed_);
        if (!sent.empty()) zigzo_web_put(packed_.data(), sent.x, sent.y, sent.width, sent.height);
    }
}

void WebPlatform::present(const Grid& cells, const Cursor& cursor) {
    cells_ = cells;
    cursor_ = cursor;
    presented_ = true;
    pad_.shown(cells, cursor);
    draw();
    if (active_ && (!textShown_ || !sameText(*textShown_, cells))) {
        textShown_ = cells;
        const std::string text = screenText(cells);
        zigzo_web_text(text.data(), static_cast<int>(text.size()));
    }
}

void WebPlatform::showStatus(std::string_view line) {
    if (!active_) return;
    const std::string text(line);
    std::string spoken = spokenStatus(line);
    const bool changed = spoken != spoken_;
    spoken_ = std::move(spoken);
    zigzo_web_status(text.c_str(), changed ? spoken_.c_str() : nullptr);
}

std::optional<KeyPress> WebPlatform::readKey() {
    if (zigzo_web_hidden() && !keys_.breakMarked()) return std::nullopt;
    return keys_.pop();
}

std::int64_t WebPlatform::ticksSinceMidnight() {
    int date[3];
    return ticksOfSeconds(zigzo_web_local_time(date, 1) / 1000.0);
}

CalendarDate WebPlatform::today() {
    int date[3];
    zigzo_web_local_time(date, 0);
    return {date[0], date[1], date[2]};
}

void WebPlatform::waitFor(std::optional<std::int64_t> tick) {
    const std::int64_t startTick = ticksSinceMidnight();
    while (active_) {
        if (keys_.breakMarked()) return;
        if (zigzo_web_hidden()) {
            zigzo_web_sleep(HiddenSleepMs);
            continue;
        }
        if (!keys_.empty()) return;
        int date[3];
        const std::optional<std::int64_t> toBlinkEdge =
            presented_ ? msToBlinkEdge(cells_, cursor_, monotonicMs()) : std::nullopt;
        const WaitStep step = planWait(tick, startTick, zigzo_web_local_time(date, 1) / 1000.0, toBlinkEdge);
        if (step.done) return;
        zigzo_web_sleep(step.sleepMs);
        if (toBlinkEdge) draw();
    }
}

} // namespace zigzo::web

// The page's keydown handler: true (1) when the game took the key.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_key(const char* key, const char* code, int modifiers) {
    using zigzo::web::instance;
    if (!instance || !key || !code) return 0;
    zigzo::web::BrowserKey event{key, code};
    event.ctrl = modifiers & 1;
    event.alt = modifiers & 2;
    event.meta = modifiers & 4;
    event.altGraph = modifiers & 8;
    event.composing = modifiers & 16;
    return instance->takeKey(event) ? 1 : 0;
}

namespace {

int takeGameKey(std::optional<zigzo::GameKey> key) {
    using zigzo::web::instance;
    if (!instance || !key) return 0;
    return instance->takePress(zigzo::keyPressOf(*key)) ? 1 : 0;
}

} // namespace

// The page's touch keys, swipes and gamepad: true (1) when the game took the key. The tables of
// web_keys.h decide what each gives.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_on_screen_key(const char* name) {
    return name ? takeGameKey(zigzo::web::gameKeyOfOnScreenKey(name)) : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_swipe(int direction) {
    return takeGameKey(zigzo::web::gameKeyOfSwipeNumber(direction));
}

namespace {

int takePadButton(zigzo::PadButton button) {
    using zigzo::web::instance;
    return instance && instance->takePadButton(button) ? 1 : 0;
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_pad_button(int standardIndex) {
    return takePadButton(zigzo::web::padButtonOfStandardIndex(standardIndex));
}

namespace {

// The left stick of each pad the page reads, by the pad's index.
std::map<int, zigzo::PadStick> sticks;

} // namespace

// A pad's left stick where the page read it last (axes 0 and 1 of the standard mapping, -1 to 1): the
// keys it gives, as the window's (console/device_keys.h); how many the game took. The page hands it
// over once a frame, and at 0, 0 when the pad has gone.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_pad_stick(int pad, double across, double down) {
    if (pad < 0 || pad >= 64) return 0;
    zigzo::PadStick& stick = sticks[pad];
    int taken = 0;
    for (const auto& [axis, position] :
         {std::pair{zigzo::StickAxis::Across, across}, std::pair{zigzo::StickAxis::Down, down}})
        if (const auto key = stick.move(axis, position)) taken += takePadButton(zigzo::dpadButtonOf(*key));
    return taken;
}

// One character typed into the page's text input (UTF-8).
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_typed(const char* character) {
    using zigzo::web::instance;
    if (!instance || !character) return 0;
    const auto press = zigzo::web::typedCharacterPress(character);
    return press && instance->takePress(*press) ? 1 : 0;
}

// The page's buttons of a replay's viewer (page.js): the viewer's key each stands for
// (replay_viewer.h); true (1) when the replay took it.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_viewer_key(const char* name) {
    using zigzo::web::instance;
    if (!instance || !name) return 0;
    const std::optional<zigzo::KeyPress> press = zigzo::web::viewerKeyOfButton(name);
    return press && instance->takePress(*press) ? 1 : 0;
}
