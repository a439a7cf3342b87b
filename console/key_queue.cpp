/*
 * Appends keys at the back and takes them from the front, turning away newcomers by size so that
 * waiting keys are not displaced.
 */
#include "console/key_queue.h"

#include "console/keyboard.h"

namespace zigzo {

void KeyQueue::push(KeyPress key) {
    if (keys_.size() < Limit) keys_.push_back(key);
}

void KeyQueue::markBreak() {
    break_ = true;
    // back() is reached only with Limit keys waiting, so the deque is not empty there.
    if (keys_.size() < Limit || keys_.back() != BreakKey) keys_.push_back(BreakKey);
}

std::optional<KeyPress> KeyQueue::pop() {
    if (keys_.empty()) return std::nullopt;
    const KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
}

} // namespace zigzo
