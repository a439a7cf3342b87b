#pragma once
// A limit on how long a session goes without a key, for a game that nobody may be sitting at (a
// public server's guest). It sits between a backend and everything above it (the recorder, the
// console): once no key has come for `limitTicks` of the backend's clock (since the last key, or
// the start), the next key read that finds none is IdleEndKey, which the console turns into IdleEnd
// (console/failure.h); so is every later read that finds none, so that the farewell that follows
// never waits again. What it ends are the title, the menus, the name prompt, a level waiting for its
// first key, the crash's flashing and every "Press SPACE" left unanswered: a game being steered
// reads keys all the time, and one left running crashes within seconds. A recording above it holds IdleEndKey
// like any key, so its replay ends where the session did.

#include "console/platform.h"

#include <cstdint>
#include <optional>

namespace zigzo {

class IdleQuitPlatform : public Platform {
  public:
    IdleQuitPlatform(Platform& backend, std::int64_t limitTicks) : backend_(backend), limit_(limitTicks) {}
    // The limit in ticks of a number of minutes, as the option gives it.
    static std::int64_t ticksOfMinutes(double minutes);

    // The limit was reached.
    bool ended() const { return ended_; }

    void present(const Grid& cells, const Cursor& cursor) override { backend_.present(cells, cursor); }
    std::optional<KeyPress> readKey() override;
    bool breakPressed() override { return backend_.breakPressed(); }
    std::int64_t ticksSinceMidnight() override { return backend_.ticksSinceMidnight(); }
    CalendarDate today() override { return backend_.today(); }
    void waitFor(std::optional<std::int64_t> tick) override;

  private:
    std::int64_t sinceKey(std::int64_t now); // ticks since the last key (or the start)

    Platform& backend_;
    std::int64_t limit_;
    std::optional<std::int64_t> lastKey_; // the backend's tick of the last key, or of the start
    bool ended_ = false;
};

} // namespace zigzo
