#include "console/device_keys.h"

#include "console/keyboard.h"

#include <array>
#include <cstddef>
#include <utility>

namespace zigzo {

namespace {

// The character of each GameKey, in the order of the enum.
constexpr std::array<std::uint8_t, 11> Characters = {
    'Z', 'X', '\'', '/', 'C', 'L', 'Q', ' ', EnterKey.code, BackspaceKey.code, EscapeKey.code};
static_assert(static_cast<std::size_t>(GameKey::Escape) + 1 == Characters.size());

constexpr std::array<GameKey, 4> SwipeKeys = {GameKey::Left, GameKey::Right, GameKey::Up, GameKey::Down};
static_assert(static_cast<std::size_t>(Swipe::Down) + 1 == SwipeKeys.size());

struct PadKey {
    PadButton button;
    GameKey key;
};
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

KeyPress keyPressOf(GameKey key) {
    const std::uint8_t code = Characters[static_cast<std::size_t>(key)];
    return {code, scanCodeOfAscii(code)};
}

GameKey gameKeyOfSwipe(Swipe swipe) {
    return SwipeKeys[static_cast<std::size_t>(swipe)];
}

std::optional<GameKey> gameKeyOfPadButton(PadButton button) {
    for (const PadKey& entry : PadKeys)
        if (entry.button == button) return entry.key;
    return std::nullopt;
}

std::optional<GameKey> PadStick::move(StickAxis axis, double position) {
    constexpr double Take = 0.5, LetGo = 0.25; // of the way to the edge
    int& held = axis == StickAxis::Across ? across_ : down_;
    int direction = 0;
    if (position >= Take || (held > 0 && position >= LetGo))
        direction = 1;
    else if (position <= -Take || (held < 0 && position <= -LetGo))
        direction = -1;
    const int before = std::exchange(held, direction);
    if (direction == before || direction == 0) return std::nullopt;
    if (axis == StickAxis::Across) return direction < 0 ? GameKey::Left : GameKey::Right;
    return direction < 0 ? GameKey::Up : GameKey::Down;
}

} // namespace zigzo
