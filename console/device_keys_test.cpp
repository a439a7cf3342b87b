// The keys of touch screens and gamepads are the keyboard's keys.

#include "console/device_keys.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zigzo {
namespace {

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
    for (const auto& c : cases)
        EXPECT_EQ(keyPressOf(c.key), c.press) << static_cast<int>(c.key);
}

TEST(DeviceKeys, SwipesSteer) {
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Left)), (KeyPress{'Z', 44}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Right)), (KeyPress{'X', 45}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Up)), (KeyPress{'\'', 40}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Down)), (KeyPress{'/', 53}));
}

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

// Each case: one stick's moves, and the keys they give. Half way presses, a quarter lets go.
TEST(DeviceKeys, TheLeftStick) {
    using Moves = std::vector<std::pair<StickAxis, double>>;
    constexpr StickAxis X = StickAxis::Across, Y = StickAxis::Down;
    const struct {
        const char* what;
        Moves moves;
        std::vector<GameKey> keys;
    } cases[] = {
        {"at rest", {{X, 0}, {Y, 0}, {X, 0.1}}, {}},
        {"short of half way", {{X, 0.4999}, {Y, -0.4999}}, {}},
        {"half way", {{X, 0.5}}, {GameKey::Right}},
        {"all the way", {{X, -1}, {Y, -1}, {Y, 0}, {Y, 1}}, {GameKey::Left, GameKey::Up, GameKey::Down}},
        {"resting half way, trembling",
         {{X, 0.5}, {X, 0.49}, {X, 0.51}, {X, 0.5}, {X, 0.499}, {X, 0.5}},
         {GameKey::Right}},
        {"held above a quarter", {{X, 0.6}, {X, 0.3}, {X, 0.25}, {X, 0.9}}, {GameKey::Right}},
        {"let go below a quarter", {{X, 0.6}, {X, 0.2499}, {X, 0.6}}, {GameKey::Right, GameKey::Right}},
        {"held left at a quarter", {{X, -0.6}, {X, -0.25}, {X, -0.7}}, {GameKey::Left}},
        {"from side to side", {{X, 0.7}, {X, -0.7}, {X, 1}}, {GameKey::Right, GameKey::Left, GameKey::Right}},
        {"each axis on its own",
         {{X, 0.9}, {Y, 0.9}, {X, 0.3}, {Y, 0}, {X, 0.9}, {Y, -0.8}},
         {GameKey::Right, GameKey::Down, GameKey::Up}},
    };
    for (const auto& c : cases) {
        PadStick stick;
        std::vector<GameKey> keys;
        for (const auto& [axis, position] : c.moves)
            if (const auto key = stick.move(axis, position)) keys.push_back(*key);
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

} // namespace
} // namespace zigzo
