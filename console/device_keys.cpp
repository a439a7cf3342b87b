/*
 * Turns input from a swipe, an on-screen key, a gamepad button or a stick into the key presses of
 * a keyboard. Swipes and buttons are first mapped to a GameKey through small tables, and
 * keyPressOf then gives its code and scan code. PadKeys puts a state in front of the button table:
 * shown derives it from each frame, and press reads it, so a button is judged by the last frame
 * handed over. PadStick keeps its own state, the direction held on each axis.
 */
#include "console/device_keys.h"

#include "console/keyboard.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace zigzo {

namespace {

// The character of each GameKey, in the order of the enum.
constexpr std::array<std::uint8_t, 11> Characters = {
    'Z', 'X', '\'', '/', 'C', 'L', 'Q', ' ', EnterKey.code, BackspaceKey.code, EscapeKey.code};
// keyPressOf indexes Characters by the enum's value without a bounds check, so Escape must stay
// the last GameKey for this to cover them all.
static_assert(static_cast<std::size_t>(GameKey::Escape) + 1 == Characters.size());

constexpr std::array<GameKey, 4> SwipeKeys = {GameKey::Left, GameKey::Right, GameKey::Up, GameKey::Down};
static_assert(static_cast<std::size_t>(Swipe::Down) + 1 == SwipeKeys.size());

struct PadKey {
    PadButton button;
    GameKey key;
};
// Two buttons may share a key, as South and Start do. A button with no entry, such as Other, gives
// no key.
constexpr std::array<PadKey, 10> PadTable{{
    {PadButton::DpadLeft, GameKey::Left},
    {PadButton::DpadRight, GameKey::Right},
    {PadButton::DpadUp, GameKey::Up},
    {PadButton::DpadDown, GameKey::Down},
    {PadButton::South, GameKey::Space},
    {PadButton::Start, GameKey::Space},
    {PadButton::East, GameKey::Backspace},
    {PadButton::Back, GameKey::Quit},
    {PadButton::West, GameKey::Classic},
    {PadButton::North, GameKey::Levels},
}};

// The screens that take other keys from a pad, known by their texts: the title's last line, on the
// row where the menu prints it, and the name prompt (screens/title.cpp, scores/high_scores.cpp).
constexpr int TitleMenuRow = 21;
constexpr std::string_view TitleMenuLine = "Press either C or L to play, Q to quit";
constexpr std::string_view NamePrompt = "Please enter your name: ";

// The text must fit in the row, since the column is not checked; the menu line takes 38 of the 40.
bool rowStartsWith(const Grid& cells, int row, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (cells[cellIndex(row, static_cast<int>(i) + 1)].code != static_cast<std::uint8_t>(text[i]))
            return false;
    return true;
}

// The text just before the cursor on its row ends with `text`.
bool endsBeforeCursor(const Grid& cells, const Cursor& cursor, std::string_view text) {
    // The name prompt is 24 characters, so printed from column 1 it leaves the cursor at column 25
    // and first is 1. One typed letter moves the cursor to 26, first becomes 2 and the match
    // fails: the name is no longer empty.
    const int first = cursor.column - static_cast<int>(text.size());
    if (cursor.row < 1 || cursor.row > ScreenRows || first < 1 || cursor.column > ScreenColumns + 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (cells[cellIndex(cursor.row, first + static_cast<int>(i))].code !=
            static_cast<std::uint8_t>(text[i]))
            return false;
    return true;
}

KeyPress characterKey(char character) {
    const auto code = static_cast<std::uint8_t>(character);
    return {code, scanCodeOfAscii(code)};
}

} // namespace

KeyPress keyPressOf(GameKey key) {
    const std::uint8_t code = Characters[static_cast<std::size_t>(key)];
    return {code, scanCodeOfAscii(code)};
}

GameKey gameKeyOfSwipe(Swipe swipe) {
    return SwipeKeys[static_cast<std::size_t>(swipe)];
}

std::optional<GameKey> gameKeyOfPadButton(PadButton button) {
    for (const PadKey& entry : PadTable)
        if (entry.button == button) return entry.key;
    return std::nullopt;
}

PadButton dpadButtonOf(GameKey key) {
    switch (key) {
    case GameKey::Left:
        return PadButton::DpadLeft;
    case GameKey::Right:
        return PadButton::DpadRight;
    case GameKey::Up:
        return PadButton::DpadUp;
    case GameKey::Down:
        return PadButton::DpadDown;
    default:
        return PadButton::Other;
    }
}

// While the cursor shows, choosing_ is left alone, because the frames that display a letter being
// chosen come through here too.
void PadKeys::shown(const Grid& cells, const Cursor& cursor) {
    if (replay_) return;
    if (cursor.visible) {
        screen_ = Screen::Line;
        emptyName_ = endsBeforeCursor(cells, cursor, NamePrompt);
        return;
    }
    screen_ = rowStartsWith(cells, TitleMenuRow, TitleMenuLine) ? Screen::Title : Screen::Keys;
    emptyName_ = false;
    choosing_ = -1; // no line is typed: the next one starts afresh
}

std::vector<KeyPress> PadKeys::press(PadButton button, bool keysWaiting) {
    if (screen_ == Screen::Line) return typeLine(button, keysWaiting);
    if (screen_ == Screen::Title && (button == PadButton::South || button == PadButton::Start))
        return {keyPressOf(GameKey::Classic)};
    const std::optional<GameKey> key = gameKeyOfPadButton(button);
    if (!key) return {};
    return {keyPressOf(*key)};
}

std::vector<KeyPress> PadKeys::typeLine(PadButton button, bool keysWaiting) {
    const int letters = static_cast<int>(std::strlen(Letters));
    switch (button) {
    case PadButton::DpadUp:
    case PadButton::DpadDown: {
        const bool up = button == PadButton::DpadUp;
        std::vector<KeyPress> keys;
        // With no letter being chosen there is nothing to take back, so no Backspace is sent; it
        // would delete the character typed before.
        if (choosing_ < 0) {
            choosing_ = up ? 0 : letters - 1;
        } else {
            keys.push_back(keyPressOf(GameKey::Backspace));
            // Adding letters - 1 steps back without a negative remainder: down from A is (0 + 35)
            // % 36 = 35, the 9, and up from 9 is 36 % 36 = 0, the A.
            choosing_ = (choosing_ + (up ? 1 : letters - 1)) % letters;
        }
        keys.push_back(characterKey(Letters[choosing_]));
        return keys;
    }
    case PadButton::DpadRight:
    case PadButton::South:
        if (std::exchange(choosing_, -1) >= 0) return {}; // the letter stays where it was typed
        return {keyPressOf(GameKey::Space)};
    case PadButton::DpadLeft:
    case PadButton::East:
        // The Backspace removes the letter being chosen, so the next up or down must start a new
        // one and not send a second Backspace.
        choosing_ = -1;
        return {keyPressOf(GameKey::Backspace)};
    case PadButton::Back:
        choosing_ = -1;
        return {keyPressOf(GameKey::Escape)};
    case PadButton::Start:
        // emptyName_ is only as fresh as the last frame, so a waiting key or a letter being chosen
        // also rules out an empty name. A first Start types A; a second one enters it.
        if (emptyName_ && !keysWaiting && choosing_ < 0) {
            choosing_ = 0;
            return {characterKey(Letters[0])};
        }
        choosing_ = -1;
        return {keyPressOf(GameKey::Enter)};
    default:
        return {};
    }
}

std::optional<GameKey> PadStick::move(StickAxis axis, double position) {
    constexpr double Take = 0.5, LetGo = 0.25; // of the way to the edge
    int& held = axis == StickAxis::Across ? across_ : down_;
    int direction = 0;
    // A held direction lasts down to 0.25, but a new one needs 0.5: 0.6 gives Right, 0.3 keeps it
    // held, 0.2 lets it go, and 0.3 then gives nothing.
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
