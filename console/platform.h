#pragma once
// The small interface between the console and the outside world. The console is its only caller;
// the game never sees it. Backends: platform/headless (tests: virtual clock, scripted keys, the grid
// itself), and for players platform/terminal, platform/window (SDL2) and platform/web (the page).
// What they share lies below them: the key queue, the scan codes and the typed-key rule, the tick
// arithmetic and the wait plan, the palette (console/key_queue.h, keyboard.h, ticks.h, palette.h).
//
// Call order: the console calls present() whenever its grid changed and it is about to read a key,
// wait, or end; everything else may be called at any time. waitFor() sleeps; present() may wait
// too, while the display takes no output (a terminal stopped with XOFF or Scroll Lock, or one that
// nobody reads), until it takes it again or the break comes. No other call blocks.

#include "console/cells.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zigzo {

// One PC timer tick, in seconds: the clock advances about 18.2 times a second.
inline constexpr double TickSeconds = 0.05492549321979919;
// Ticks in a day: at midnight the count falls back to 0.
inline constexpr std::int64_t TicksPerDay = 1573040;

// A key press: the character code (0 for keys without one, such as arrows) and the PC scan code.
struct KeyPress {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

struct CalendarDate {
    int year = 2003;
    int month = 1;
    int day = 1;
};

// PC (set 1) scan codes: the keys the console cares about, and the other keys without a character of
// their own that the backends give (console/keyboard.h has the keys of the characters).
namespace scan {
inline constexpr std::uint8_t Escape = 1;
inline constexpr std::uint8_t Backspace = 14;
inline constexpr std::uint8_t Tab = 15; // Shift+Tab too
inline constexpr std::uint8_t Enter = 28;
inline constexpr std::uint8_t Z = 44; // the letters of the break (Ctrl+C) and of Ctrl+Z
inline constexpr std::uint8_t C = 46;
inline constexpr std::uint8_t KeypadStar = 55;
inline constexpr std::uint8_t Space = 57;
inline constexpr std::uint8_t Home = 71; // the keypad's 7 .. 3, 0 and . share these
inline constexpr std::uint8_t Up = 72;
inline constexpr std::uint8_t PageUp = 73;
inline constexpr std::uint8_t KeypadMinus = 74;
inline constexpr std::uint8_t Left = 75;
inline constexpr std::uint8_t Keypad5 = 76;
inline constexpr std::uint8_t Right = 77;
inline constexpr std::uint8_t KeypadPlus = 78;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t Down = 80;
inline constexpr std::uint8_t PageDown = 81;
inline constexpr std::uint8_t Insert = 82;
inline constexpr std::uint8_t Delete = 83;
inline constexpr std::uint8_t IntlBackslash = 86; // the key beside the left Shift on ISO keyboards
inline constexpr std::uint8_t IdleEnd = 255;      // no key: a wait for one lasted too long (IdleEndKey)
// F1-F10 are 59-68; F11 and F12 came later, as 133 and 134.
constexpr std::uint8_t function(int n) {
    return n <= 10 ? static_cast<std::uint8_t>(58 + n) : static_cast<std::uint8_t>(122 + n);
}
} // namespace scan

class Platform {
  public:
    virtual ~Platform() = default;

    // Show these cells and this cursor. The console's grid is the authority; the display mirrors it.
    virtual void present(const Grid& cells, const Cursor& cursor) = 0;

    // The oldest waiting key, removed from the queue; nothing when no key waits. Never blocks.
    virtual std::optional<KeyPress> readKey() = 0;

    // True once the break combination has been pressed. The console acts on it at its own points.
    virtual bool breakPressed() = 0;

    // Whole PC timer ticks since midnight, 0 to TicksPerDay - 1.
    virtual std::int64_t ticksSinceMidnight() = 0;

    virtual CalendarDate today() = 0;

    // Sleep until a key waits, the break is pressed, or the tick count reaches `tick` (or falls back
    // at midnight). Without a tick, only a key or the break ends the wait. May return early.
    // The console acts on the break only when it prints or takes a key, so a backend that returns at
    // once while an old mark is set must also have queued a key with the break (as the PC keyboard
    // does); otherwise the waiting loop spins. The headless backend queues none and ignores old marks.
    virtual void waitFor(std::optional<std::int64_t> tick) = 0;

    // A line about the session beside the game's screen (a replay's status), never over its cells:
    // where the backend has room for one (a terminal's line below the grid, or its title; the
    // window's title bar; a line under the page's canvas). statusWidth() is the most characters it
    // shows, 0 where it shows none; the line is printable ASCII, empty to take it away.
    virtual int statusWidth() { return 0; }
    virtual void showStatus(std::string_view /*line*/) {}
};

} // namespace zigzo
