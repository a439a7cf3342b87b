// The input half of the console: keys, the line editor, the clock, the date and the waits. What
// they make of texts is console/text.h's.

#include "console/console.h"

#include "console/failure.h"
#include "console/keyboard.h"

namespace zigzo {

namespace {

constexpr size_t LineLimit = 255;

float secondsOfTick(std::int64_t tick) {
    return static_cast<float>(static_cast<double>(tick) * TickSeconds);
}

} // namespace

Text Console::pollKey() {
    present();
    const auto key = platform_.readKey();
    if (!key) return {};
    if (*key == IdleEndKey) throw IdleEnd{};
    actOnBreak();
    return keyText(*key);
}

Text Console::readKeyWaiting() {
    for (;;) {
        Text key = pollKey();
        if (!key.empty()) return key;
        idleUntilKey();
    }
}

Text Console::inputLine(const Text& prompt) {
    actOnBreak(); // the prompt is printed text
    screen_.writeWithoutFit(prompt);
    screen_.setCursorVisible(true);
    dirty_ = true;

    Text line;
    for (;;) {
        const Text key = readKeyWaiting();
        const bool isLeftArrow = key.size() == 2 && key[0] == '\0' && codeOf(key[1]) == scan::Left;
        const int code = codeOf(key[0]);
        if (key.size() == 1 && code == EnterKey.code) break;
        if ((key.size() == 1 && code == BackspaceKey.code) || isLeftArrow) {
            if (!line.empty()) {
                line.pop_back();
                screen_.eraseBack();
            }
        } else if (key.size() == 1 && code == EscapeKey.code) {
            for (; !line.empty(); line.pop_back())
                screen_.eraseBack();
        } else if (line.size() < LineLimit) {
            // A key without a character (a two-character text) adds code 0, which shows as a blank.
            const char added = key.size() == 1 ? key[0] : '\0';
            line += added;
            screen_.writeWithoutFit(Text(1, added));
        }
        dirty_ = true;
    }

    screen_.setCursorVisible(false);
    screen_.newLine();
    dirty_ = true;
    present(); // the cursor leaves the display with the end of the read, not at the next one
    return firstItem(line);
}

float Console::clockSeconds() {
    return secondsOfTick(platform_.ticksSinceMidnight());
}

Text Console::todayDate() {
    return dateText(platform_.today());
}

void Console::idleUntilKey() {
    present();
    platform_.waitFor(std::nullopt);
}

void Console::idleUntilElapsed(float start, float length) {
    present();
    // The first clock step whose reading, made exactly as clockSeconds makes it, ends the wait; the
    // current step when the time is already up.
    std::int64_t tick = platform_.ticksSinceMidnight();
    while (tick < TicksPerDay && !(secondsOfTick(tick) - start >= length))
        ++tick;
    platform_.waitFor(tick);
}

} // namespace zigzo
