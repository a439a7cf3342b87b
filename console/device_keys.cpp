/*
 * Turns swipes and pad buttons into a GameKey, and a GameKey into the key press of a keyboard.
 * Both steps are constant table lookups with no state, so a backend chains them: Swipe::Left gives
 * GameKey::Left, then Z with its scan code.
 */
#include "console/device_keys.h"

#include "console/keyboard.h"

#include <array>
#include <cstddef>

namespace zigzo {

namespace {

// The character of each GameKey, in the order of the enum.
constexpr std::array<char, 11> Characters = {'Z', 'X', '\'', '/', 'C', 'L', 'Q', ' ', '\r', '\b', '\x1b'};
// Catches a changed length only while Escape stays last; a reordered enum would still compile.
static_assert(static_cast<std::size_t>(GameKey::Escape) + 1 == Characters.size());

constexpr std::array<GameKey, 4> SwipeKeys = {GameKey::Left, GameKey::Right, GameKey::Up, GameKey::Down};
static_assert(static_cast<std::size_t>(Swipe::Down) + 1 == SwipeKeys.size());

struct PadKey {
    PadButton button;
    GameKey key;
};
// Searched by value, so the order of rows is free.
constexpr std::array<PadKey, 10> PadKeys{{
    {PadButton::DpadLeft, GameKey::Left},
    {PadButton::DpadRight, GameKey::Right},
    {PadButton::DpadUp, GameKey::Up},
    {PadButton::DpadDown, GameKey::Down},
    {PadButton::South, GameKey::Space},
    {PadButton::Start, GameKey::Enter},
    {PadButton::East, GameKey::Backspace},
    {PadButton::Back, GameKey::Quit},
    {PadButton::West, GameKey::Classic},
    {PadButton::North, GameKey::Levels},
}};

} // namespace

// The key indexes the table unchecked, so it must be a named enumerator.
KeyPress keyPressOf(GameKey key) {
    const auto code = static_cast<std::uint8_t>(Characters[static_cast<std::size_t>(key)]);
    return {code, scanCodeOfAscii(code)};
}

GameKey gameKeyOfSwipe(Swipe swipe) {
    return SwipeKeys[static_cast<std::size_t>(swipe)];
}

std::optional<GameKey> gameKeyOfPadButton(PadButton button) {
    for (const PadKey& entry : PadKeys)
        if (entry.button == button) return entry.key;
    // PadButton::Other has no row and ends here.
    return std::nullopt;
}

} // namespace zigzo
