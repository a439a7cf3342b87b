#pragma once
// The keys that wait for the console, oldest first, and the break's mark: one queue for every
// backend that takes keys from a device (the terminal, the window, the web page).
//
// At most Limit keys wait; further keys are dropped, as the PC keyboard dropped keys beyond its 15,
// so that a huge paste costs neither memory nor minutes. The break always gets in: markBreak() sets
// the mark and queues BreakKey, into a full queue too, so the console, which acts on the mark at its
// next key, sees it soon. A full queue that already ends with BreakKey takes no second one, so a
// storm of breaks cannot grow it.

#include "console/platform.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace zigzo {

class KeyQueue {
  public:
    static constexpr std::size_t Limit = 4096;

    // Queues the key unless Limit keys wait already.
    void push(KeyPress key);
    void markBreak();
    bool breakMarked() const { return break_; }

    // The oldest key, removed; nothing when none waits.
    std::optional<KeyPress> pop();
    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }
    // Drops the waiting keys; the mark stays.
    void clear() { keys_.clear(); }

  private:
    std::deque<KeyPress> keys_;
    bool break_ = false;
};

} // namespace zigzo
