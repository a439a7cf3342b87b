// The keys of touch screens and gamepads are the keyboard's keys.

#include "console/device_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zigzo {
namespace {

// A press is the character code and then the scan code, so {13, 28} is Enter. The letters are the
// capitals: Left has to give 'Z', not 'z', though both share scan code 44.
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
    // The cast puts the key's number in the failure message, which tells the cases of the loop
    // apart.
    for (const auto& c : cases)
        EXPECT_EQ(keyPressOf(c.key), c.press) << static_cast<int>(c.key);
}

// Checks two steps at once: the swipe becomes a GameKey, and keyPressOf turns that into the key
// press. A swipe up, for example, has to end as the apostrophe with scan code 40.
TEST(DeviceKeys, SwipesSteer) {
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Left)), (KeyPress{'Z', 44}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Right)), (KeyPress{'X', 45}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Up)), (KeyPress{'\'', 40}));
    EXPECT_EQ(keyPressOf(gameKeyOfSwipe(Swipe::Down)), (KeyPress{'/', 53}));
}

// The plain table of the buttons, which takes no account of the screen. South and Start share
// Space here; the tests of PadKeys below show where the screen changes what they give.
TEST(DeviceKeys, GamepadButtons) {
    const struct {
        PadButton button;
        // Empty for a button that gives no key, as Other does.
        std::optional<GameKey> key;
    } cases[] = {
        {PadButton::DpadLeft, GameKey::Left},  {PadButton::DpadRight, GameKey::Right},
        {PadButton::DpadUp, GameKey::Up},      {PadButton::DpadDown, GameKey::Down},
        {PadButton::South, GameKey::Space},    {PadButton::Start, GameKey::Space},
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
    // The signs follow the screen: a negative Across is left, and a negative Down is up.
    constexpr StickAxis X = StickAxis::Across, Y = StickAxis::Down;
    const struct {
        const char* what;
        Moves moves;
        // One key for each new press, not for each move: 0.6, 0.2499, 0.6 gives Right twice,
        // because the middle move let go, while 0.6, 0.25, 0.9 would give it once.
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
        // A new stick for each case, since a stick remembers which way it is held. A case that
        // ends held to the right would otherwise swallow the first Right of the next one.
        PadStick stick;
        std::vector<GameKey> keys;
        // A move reports one axis, so it gives one key at most. Going from 0.7 straight to -0.7
        // gives Left at once, with no stop at rest between them.
        for (const auto& [axis, position] : c.moves)
            if (const auto key = stick.move(axis, position)) keys.push_back(*key);
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

// A screen for the pad: texts at (row, column), and the cursor. Where the cursor shows, a line is
// typed at it, as the game's line editor types it (Backspace, Esc and Enter too).
struct Screen {
    std::vector<std::pair<std::pair<int, int>, std::string>> texts;
    Cursor cursor;
};

// Cells that no text covers keep their default value. The line is written after the texts, and
// nothing is clipped, so what a case puts on the screen has to fit the grid.
Grid gridOf(const Screen& screen, const std::string& line = "") {
    Grid cells{};
    for (const auto& [at, text] : screen.texts)
        for (size_t i = 0; i < text.size(); ++i)
            cells[cellIndex(at.first, at.second + static_cast<int>(i))].code =
                static_cast<std::uint8_t>(text[i]);
    // The line begins at the cursor of the screen passed in, so callers pass the screen as it was
    // before the typing, not one whose cursor has already moved along.
    for (size_t i = 0; i < line.size(); ++i)
        cells[cellIndex(screen.cursor.row, screen.cursor.column + static_cast<int>(i))].code =
            static_cast<std::uint8_t>(line[i]);
    return cells;
}

// The keys as the line editor would see them typed: characters as they are, Backspace as '<',
// Enter as '|', Esc as '^', a key of the steering table by its character.
std::string typedOf(const std::vector<KeyPress>& keys) {
    std::string typed;
    for (const KeyPress& key : keys) {
        // EXPECT rather than ASSERT, because GoogleTest's fatal checks cannot be used in a
        // function that returns a value.
        EXPECT_NE(key.scan, 0) << "every key with its scan code, as a keyboard gives it";
        typed += key.code == '\b'   ? '<'
                 : key.code == '\r' ? '|'
                 : key.code == 0x1b ? '^'
                                    : static_cast<char>(key.code);
    }
    return typed;
}

// The cursor is hidden at the same place on the title and in play, so only the text tells these
// two screens apart.
const Screen Title{{{{21, 1}, "Press either C or L to play, Q to quit"}}, {22, 1, false}};
const Screen Play{{{{1, 1}, "THE ZIGZO GAME"}}, {22, 1, false}};
// The prompt is 24 characters long and starts at column 4, so a cursor at column 28 means that
// nothing has been typed yet.
const Screen EmptyName{{{{9, 4}, "Congratulations - a high score!"}, {{10, 4}, "Please enter your name: "}},
                       {10, 28, true}};
// The two letters of AB put the cursor at column 30. They belong to the screen's text, so the
// simulated line still starts empty.
const Screen TypedName{{{{10, 4}, "Please enter your name: AB"}}, {10, 30, true}};
// The cursor shows here too, but with no name prompt before it: a line to end with Enter, not one
// to pick letters for.
const Screen Closing{{{{20, 1}, "Press enter to finish"}}, {20, 22, true}};

// Each case: the screen shown, the buttons pressed on it, and the keys they give. The game reads
// each button's keys and shows what they typed before the next button, unless `unread`.
TEST(DeviceKeys, APadOnEachScreen) {
    using enum PadButton;
    const struct {
        const char* what;
        const Screen& screen;
        std::vector<PadButton> buttons;
        // Changing a letter is a Backspace and the next letter. "A<B<CA|" is three ups (A, B, C),
        // a right that takes C without a key, an up for a new A, South taking it, and Start as
        // Enter.
        std::string typed;
        bool unread = false;
    } cases[] = {
        {"the title: A and Start play Classic, as X does", Title, {South, Start, West, North, Back}, "CCCLQ"},
        {"the title: the rest as anywhere", Title, {East, DpadUp, DpadLeft, Other}, "<'Z"},
        {"in play: the table",
         Play,
         {South, Start, East, West, North, Back, DpadUp, DpadDown, DpadLeft, DpadRight},
         "  <CLQ'/ZX"},
        {"a name: up goes through the letters, right takes one",
         EmptyName,
         {DpadUp, DpadUp, DpadUp, DpadRight, DpadUp, South, Start},
         "A<B<CA|"},
        {"a name: down from nothing is the last, and wraps",
         EmptyName,
         {DpadDown, DpadDown, DpadRight},
         "9<8"},
        {"a name: past the last back to A", EmptyName, {DpadDown, DpadUp, DpadUp}, "9<A<B"},
        {"a name: taking with none chosen types a space", EmptyName, {DpadUp, South, South, DpadUp}, "A A"},
        {"a name: left and B take back, Back clears the line",
         EmptyName,
         {DpadUp, DpadLeft, East, Back, DpadUp, DpadUp},
         "A<<^A<B"},
        {"a name: X, Y and the others type nothing", EmptyName, {West, North, Other}, ""},
        {"an empty name: Start shows the first letter, then enters it", EmptyName, {Start, Start}, "A|"},
        {"an empty name: Start with a key the game has not read yet enters",
         EmptyName,
         {DpadUp, Start},
         "A|",
         true},
        {"an empty name again: a letter taken back", EmptyName, {DpadUp, DpadLeft, Start, Start}, "A<A|"},
        {"a name typed: Start enters it", TypedName, {Start}, "|"},
        {"a name typed: up changes the next letter", TypedName, {DpadUp, DpadUp, Start}, "A<B|"},
        {"another line: Start is Enter", Closing, {Start}, "|"},
    };
    for (const auto& c : cases) {
        // A new pad for each case, since it remembers the letter being chosen.
        PadKeys pad;
        std::string line;
        Cursor cursor = c.screen.cursor;
        pad.shown(gridOf(c.screen), cursor);
        std::vector<KeyPress> keys;
        for (const PadButton button : c.buttons) {
            // The second argument says that keys given earlier still wait to be read. In the
            // unread case Up passes false and Start true, so Start enters the A although the pad
            // has only been shown an empty name.
            const std::vector<KeyPress> given = pad.press(button, c.unread && !keys.empty());
            keys.insert(keys.end(), given.begin(), given.end());
            // With no line being typed the screen stays as first shown. That also holds after
            // Enter, which hides the cursor below.
            if (c.unread || !cursor.visible) continue;
            for (const KeyPress& key : given) {
                // A small line editor. Backspace on an empty line does nothing, as for the second
                // '<' of "A<<^A<B", and the three control codes lie below the space, so the last
                // test adds only characters.
                if (key.code == '\b' && !line.empty()) line.pop_back();
                if (key.code == 0x1b) line.clear();
                if (key.code == '\r') cursor.visible = false;
                if (key.code >= ' ') line += static_cast<char>(key.code);
            }
            Screen now = c.screen;
            now.cursor = cursor;
            // The cursor stands after the typed letters: one letter at the empty prompt moves it
            // from column 28 to 29. Once hidden, it stays where the line began.
            now.cursor.column += cursor.visible ? static_cast<int>(line.size()) : 0;
            pad.shown(gridOf(c.screen, line), now.cursor);
        }
        EXPECT_EQ(typedOf(keys), c.typed) << c.what;
    }
}

TEST(DeviceKeys, APadsLetterIsTakenWhenTheLineEndsOrAnotherDeviceTypes) {
    PadKeys pad;
    pad.shown(gridOf(TypedName), TypedName.cursor);
    EXPECT_EQ(typedOf(pad.press(PadButton::DpadUp, false)), "A");
    // Without another device's key, a second up changes the letter, as "A<B" in the table above.
    // After one, the pad must not send a Backspace, which would delete what the other device
    // typed.
    pad.keyFromElsewhere(); // the keyboard typed after it
    EXPECT_EQ(typedOf(pad.press(PadButton::DpadUp, false)), "A") << "a letter of its own, the A kept";
    // Showing a screen without the line makes the pad forget its letter, so the next down starts
    // from nothing and gives 9 with no Backspace before it.
    pad.shown(gridOf(Play), Play.cursor); // the line has ended
    pad.shown(gridOf(EmptyName), EmptyName.cursor);
    EXPECT_EQ(typedOf(pad.press(PadButton::DpadDown, false)), "9") << "a new line: a new letter";
    pad.shown(gridOf(Title), Title.cursor);
    EXPECT_EQ(typedOf(pad.press(PadButton::DpadUp, false)), "'") << "the title: the d-pad is the table's";
}

TEST(DeviceKeys, APadWatchingAReplayIsTheTablesWhateverItShows) {
    // The viewer's keys: Space pauses (A and Start), Q stops (Back), at a replayed title or name too.
    for (const Screen* screen : {&Title, &EmptyName}) {
        PadKeys pad;
        // Outside a replay, South on the title gives C and up at the name prompt gives A. Here
        // both screens have to give the plain table's keys.
        pad.showingReplay();
        pad.shown(gridOf(*screen), screen->cursor);
        std::vector<KeyPress> keys;
        for (const PadButton button :
             {PadButton::South, PadButton::Start, PadButton::DpadUp, PadButton::Back})
            for (const KeyPress& key : pad.press(button, false))
                keys.push_back(key);
        EXPECT_EQ(typedOf(keys), "  'Q") << (screen == &Title ? "the title" : "the name prompt");
    }
}

// Turns a direction from PadStick::move into a d-pad button, which PadKeys::press can take. Any
// key but a direction has no such button: Space gives Other.
TEST(DeviceKeys, TheStickIsTheDpad) {
    EXPECT_EQ(dpadButtonOf(GameKey::Left), PadButton::DpadLeft);
    EXPECT_EQ(dpadButtonOf(GameKey::Right), PadButton::DpadRight);
    EXPECT_EQ(dpadButtonOf(GameKey::Up), PadButton::DpadUp);
    EXPECT_EQ(dpadButtonOf(GameKey::Down), PadButton::DpadDown);
    EXPECT_EQ(dpadButtonOf(GameKey::Space), PadButton::Other);
}

} // namespace
} // namespace zigzo
