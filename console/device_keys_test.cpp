// The keys of touch screens and gamepads are the keyboard's keys.

#include "console/device_keys.h"

#include <gtest/gtest.h>

namespace zigzo {
namespace {

// Covers all eleven keys with literal character and scan codes, so a slip in the order of the
// character table shows up as a wrong pair. Left, for instance, must give Z with 44.
TEST(DeviceKeys, EachGameKeyIsTheKeyboardsKey) {
    const struct {
        GameKey key;
        KeyPress press;
    } cases[] = {
        {GameKey::Left, {'Z', 44}},    {GameKey::Right, {'X', 45}},   {GameKey::Up, {'\'', 40}},
        {GameKey::Down, {'/', 53}},    {GameKey::Classic, {'C', 46}}, {GameKey::Levels, {'L', 38}},
        {GameKey::Quit, {'Q', 16}},    {GameKey::Space, {' ', 57}},   {GameKey::Enter, {13, 28}},
        {GameKey::Backspace, {8, 14}}, {GameKey::Escape, {27, 1}},
    };
    // A scoped enum does not print itself, so a failure shows the key's position in the enum: 4
    // means Classic.
    for (const auto& c : cases)
        EXPECT_EQ(keyPressOf(c.key), c.press) << static_cast<int>(c.key);
}

// Goes through both lookups, from swipe to key press. The parentheses around KeyPress keep the
// macro from splitting its arguments at the comma inside the braces.
TEST(DeviceKeys, SwipesSteer) {
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Left)), (KeyPress{'Z', 44}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Right)), (KeyPress{'X', 45}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Up)), (KeyPress{'\'', 40}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Down)), (KeyPress{'/', 53}));
}

// Lists every PadButton, including Other, which must give no key.
TEST(DeviceKeys, GamepadButtons) {
    const struct {
        PadButton button;
        std::optional<GameKey> key;
    } cases[] = {
        {PadButton::DpadLeft, GameKey::Left},  {PadButton::DpadRight, GameKey::Right},
        {PadButton::DpadUp, GameKey::Up},      {PadButton::DpadDown, GameKey::Down},
        {PadButton::South, GameKey::Space},    {PadButton::Start, GameKey::Enter},
        {PadButton::East, GameKey::Backspace}, {PadButton::Back, GameKey::Quit},
        {PadButton::West, GameKey::Classic},   {PadButton::North, GameKey::Levels},
        {PadButton::Other, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gameKeyOfPadButton(c.button), c.key) << static_cast<int>(c.button);
}

} // namespace
} // namespace zigzo
