/*
 * Keeps the state of three separate waits, using only the times callers pass in. A resize marked
 * by resizeCame stays waiting until takeResize consumes it, while noticeShown adds up the spells
 * that heldMs reads. wakeInMs changes nothing: it turns the nearest deadline into a time left.
 */
#include "platform/terminal/terminal_timing.h"

#include <algorithm>

namespace zigzo {

void TerminalTiming::resizeCame(std::int64_t nowMs) {
    // Compares with the previous resize, so it must run before lastResizeMs_ is overwritten.
    if (!lastResizeMs_ || nowMs - *lastResizeMs_ >= ResizeSettleMs) resizeAtOnce_ = true; // a storm starts
    resizePending_ = true;
    lastResizeMs_ = nowMs;
}

bool TerminalTiming::takeResize(std::int64_t nowMs) {
    // A pending resize implies lastResizeMs_ has a value, since resizeCame sets both.
    if (!resizePending_ || !(resizeAtOnce_ || nowMs - *lastResizeMs_ >= ResizeSettleMs)) return false;
    resizePending_ = false;
    resizeAtOnce_ = false;
    return true;
}

void TerminalTiming::noticeShown(bool shown, std::int64_t nowMs) {
    if (shown) {
        if (!noticeSinceMs_) noticeSinceMs_ = nowMs;
    } else if (noticeSinceMs_) {
        noticeMs_ += nowMs - *noticeSinceMs_;
        noticeSinceMs_.reset();
    }
}

std::int64_t TerminalTiming::heldMs(std::int64_t nowMs) const {
    return noticeMs_ + (noticeSinceMs_ ? nowMs - *noticeSinceMs_ : 0);
}

std::optional<std::int64_t> TerminalTiming::wakeInMs(bool escapePending, std::int64_t nowMs) const {
    std::optional<std::int64_t> due;
    if (escapePending) due = lastByteMs_ + EscapeDelayMs;
    if (resizePending_) {
        const std::int64_t settled = *lastResizeMs_ + ResizeSettleMs;
        due = due ? std::min(*due, settled) : settled;
    }
    if (!due) return std::nullopt;
    return *due - nowMs;
}

} // namespace zigzo
