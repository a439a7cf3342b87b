#include "console/device_keys.h"

#include "console/keyboard.h"

namespace zigzo {

namespace {

KeyPress typed(char character) {
    const auto code = static_cast<std::uint8_t>(character);
    return {code, scanCodeOfAscii(code)};
}

} // namespace

KeyPress keyPressOf(GameKey key) {
    switch (key) {
    case GameKey::Left:
        return typed('Z');
    case GameKey::Right:
        return typed('X');
    case GameKey::Up:
        return typed('\'');
    case GameKey::Down:
        return typed('/');
    case GameKey::Classic:
        return typed('C');
    case GameKey::Levels:
        return typed('L');
    case GameKey::Quit:
        return typed('Q');
    case GameKey::Space:
        return typed(' ');
    case GameKey::Enter:
        return typed('\r');
    case GameKey::Backspace:
        return typed('\b');
    case GameKey::Escape:
        return typed('\x1b');
    }
    return {};
}

GameKey gameKeyOfSwipe(Swipe swipe) {
    switch (swipe) {
    case Swipe::Left:
        return GameKey::Left;
    case Swipe::Right:
        return GameKey::Right;
    case Swipe::Up:
        return GameKey::Up;
    case Swipe::Down:
        return GameKey::Down;
    }
    return GameKey::Left;
}

std::optional<GameKey> gameKeyOfPadButton(PadButton button) {
    switch (button) {
    case PadButton::DpadLeft:
        return GameKey::Left;
    case PadButton::DpadRight:
        return GameKey::Right;
    case PadButton::DpadUp:
        return GameKey::Up;
    case PadButton::DpadDown:
        return GameKey::Down;
    case PadButton::South:
        return GameKey::Space;
    case PadButton::Start:
        return GameKey::Enter;
    case PadButton::East:
        return GameKey::Backspace;
    case PadButton::Back:
        return GameKey::Escape;
    case PadButton::West:
        return GameKey::Classic;
    case PadButton::North:
        return GameKey::Levels;
    case PadButton::Other:
        break;
    }
    return std::nullopt;
}

} // namespace zigzo
