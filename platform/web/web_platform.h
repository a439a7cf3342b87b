#pragma once
// The web backend: the console's screen on the page's canvas and its keyboard from the page's
// keydown events, in a WebAssembly build (Emscripten, with Asyncify for the waits).
//
//   zigzo::web::WebPlatform platform(parsePsf(fontBytes));
//   zigzo::Console console(platform);
//   ... platform.giveBack();            // the canvas goes blank, keys go back to the page
//
// present() draws through the raster layer and hands only the changed cells to the canvas.
// waitFor() sleeps through Asyncify until the clock step where the wait can end, a key, or the next
// blink edge while something blinks, so the page uses no CPU meanwhile; a keydown wakes it at once.
// Keys: see web_keys.h; they wait in the one KeyQueue (console/key_queue.h) of every backend.
// Ctrl+Break is the break: it sets the mark and queues a key, so the console ends at its next key.
// The clock and the date are the browser's local time. While the tab is hidden the game waits, as
// the terminal's game waits while the terminal is too small: no key reaches it and its clock stands
// still, so it goes on where it was when the tab is shown again. Only one WebPlatform may exist at a
// time.

#include "console/device_keys.h"
#include "console/key_queue.h"
#include "console/platform.h"
#include "platform/raster/raster.h"
#include "platform/web/web_keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo::web {

class WebPlatform : public Platform {
  public:
    explicit WebPlatform(Font font);
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    // The page hands every keydown here; true when the game took it (its default action is stopped).
    bool takeKey(const BrowserKey& key);
    // A key press from the page's touch keys, swipes or text input; false when the game takes no
    // keys now (it has ended, or the tab is hidden).
    bool takePress(KeyPress press);
    // A gamepad's button (its stick as the d-pad): the keys it gives on the screen shown
    // (console/device_keys.h's PadKeys); false when it gives none, or the game takes no keys now.
    bool takePadButton(PadButton button);
    // What the page shows is a replay's (a shared link's): a pad's buttons are the viewer's keys.
    void showingReplay() { pad_.showingReplay(); }

    // Clears the canvas (unless `keepFrame`: a replay's last frame stays in view) and stops taking
    // keys. Idempotent.
    void giveBack(bool keepFrame = false);

    void present(const Grid& cells, const Cursor& cursor) override;
    std::optional<KeyPress> readKey() override;
    bool breakPressed() override { return keys_.breakMarked(); }
    std::int64_t ticksSinceMidnight() override;
    CalendarDate today() override;
    void waitFor(std::optional<std::int64_t> tick) override;
    // A replay's status line under the canvas, and politely in the text mirror (spokenStatus).
    int statusWidth() override { return 160; }
    void showStatus(std::string_view line) override;

  private:
    void draw();

    Raster raster_;
    Grid cells_{};
    Cursor cursor_{};
    bool presented_ = false;
    bool active_ = true;
    KeyQueue keys_;
    PadKeys pad_;
    std::vector<std::uint8_t> packed_;
    std::vector<std::uint8_t> shown_; // the frame as the canvas has it
    std::optional<Grid> textShown_;   // the characters the page's text mirror has
    std::string spoken_;              // the replay's status as the mirror says it
};

} // namespace zigzo::web
