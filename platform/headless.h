#pragma once
// The headless platform: the backend of every unit and scenario test. A virtual clock that moves only
// while the program waits, keys scripted at given times, and the display as a grid tests can read.
// The same script and start time give the same screens on every run.
//
//   HeadlessPlatform platform(startSecondsSinceMidnight);
//   platform.type("L", 0.5);               // "L" pressed half a second after the start
//   platform.press({0, scan::Up}, 1.0);     // a key without a character
//   platform.stopAfter(60.0);               // a wait that would pass this time throws ScriptEnded

#include "console/platform.h"

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {

// The program waited beyond the end of the script (or for a key that will never come).
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the headless script has ended") {}
};

class HeadlessPlatform : public Platform {
  public:
    explicit HeadlessPlatform(double startSeconds = 36000.0, CalendarDate date = {2003, 3, 5});

    // Keys scripted at a time in seconds after the start; keys queue in the order given.
    void press(KeyPress key, double atSeconds = 0.0);
    // One key per byte of `text` (code page 437), each with the scan code of the US key that types it.
    void type(std::string_view text, double atSeconds = 0.0);
    void pressBreak(double atSeconds = 0.0);
    void stopAfter(double seconds) { stopMicros_ = startMicros_ + toMicros(seconds); }

    // Seconds of virtual time since the start.
    double elapsedSeconds() const { return static_cast<double>(nowMicros_ - startMicros_) / 1e6; }
    // Keys scripted but not yet read by the program.
    size_t keysLeft() const { return keys_.size(); }
    // How often the program slept (the count a real terminal would wake up).
    std::int64_t waits() const { return waits_; }
    std::int64_t presents() const { return presents_; }

    const Grid& display() const { return display_; }
    // A status line of this many characters beside the grid (0: none, as at the start), and every
    // line shown on it, in order.
    void setStatusWidth(int width) { statusWidth_ = width; }
    const std::vector<std::string>& statusLines() const { return statusLines_; }
    const Cursor& displayCursor() const { return displayCursor_; }

    void present(const Grid& cells, const Cursor& cursor) override;
    std::optional<KeyPress> readKey() override;
    bool breakPressed() override;
    std::int64_t ticksSinceMidnight() override;
    CalendarDate today() override { return date_; }
    void waitFor(std::optional<std::int64_t> tick) override;
    int statusWidth() override { return statusWidth_; }
    void showStatus(std::string_view line) override { statusLines_.emplace_back(line); }

  private:
    struct Scripted {
        std::int64_t atMicros;
        KeyPress key;
    };
    static std::int64_t toMicros(double seconds) { return static_cast<std::int64_t>(seconds * 1e6 + 0.5); }
    void countIdlePoll();
    void countStalledWait();

    std::int64_t startMicros_; // absolute virtual time at the start, in microseconds
    std::int64_t nowMicros_;   // absolute; may pass midnight (the clock then falls back)
    std::int64_t stopMicros_;
    CalendarDate date_;
    std::deque<Scripted> keys_; // in the order pressed
    std::int64_t breakMicros_ = -1;
    std::int64_t idlePolls_ = 0;    // clock and key polls since the last wait or key
    std::int64_t stalledWaits_ = 0; // waits in a row that neither moved the clock nor led to a key
    std::int64_t waits_ = 0;
    std::int64_t presents_ = 0;
    Grid display_{};
    int statusWidth_ = 0;
    std::vector<std::string> statusLines_;
    Cursor displayCursor_{};
};

} // namespace zigzo
