// The window's keys as the game gets them: one table of key-down events, one of typed text.

#include "platform/window/key_map.h"

#include <SDL_gamecontroller.h>
#include <gtest/gtest.h>

#include <optional>

namespace zigzo {
namespace {

using enum WindowCommand;

TEST(WindowKeys, KeyDownEvents) {
    const struct {
        SDL_Keycode key;
        std::uint16_t modifiers;
        KeyDownMeaning meaning;
    } cases[] = {
        {SDLK_RETURN, KMOD_NONE, {Key, {13, scan::Enter}}},
        {SDLK_KP_ENTER, KMOD_NUM, {Key, {13, scan::Enter}}},
        {SDLK_BACKSPACE, KMOD_NONE, {Key, {8, scan::Backspace}}},
        {SDLK_ESCAPE, KMOD_NONE, {Key, {27, scan::Escape}}},
        {SDLK_UP, KMOD_NONE, {Key, {0, scan::Up}}},
        {SDLK_LEFT, KMOD_LSHIFT, {Key, {0, scan::Left}}},
        {SDLK_RIGHT, KMOD_NONE, {Key, {0, scan::Right}}},
        {SDLK_DOWN, KMOD_CAPS, {Key, {0, scan::Down}}},
        {SDLK_HOME, KMOD_NONE, {Key, {0, 71}}},
        {SDLK_DELETE, KMOD_NONE, {Key, {0, 83}}},
        {SDLK_F1, KMOD_NONE, {Key, {0, 59}}},
        {SDLK_F6, KMOD_NONE, {Key, {0, 64}}},
        // The break, with either Ctrl key.
        {SDLK_c, KMOD_LCTRL, {Break, {3, 46}}},
        {SDLK_c, KMOD_RCTRL | KMOD_CAPS, {Break, {3, 46}}},
        {SDLK_PAUSE, KMOD_LCTRL, {Break, {3, 46}}},
        // The window's own keys, which the game never sees.
        {SDLK_RETURN, KMOD_LALT, {ToggleFullscreen, {}}},
        {SDLK_KP_ENTER, KMOD_RALT, {ToggleFullscreen, {}}},
        {SDLK_F11, KMOD_NONE, {ToggleFullscreen, {}}},
        {SDLK_F10, KMOD_NONE, {ToggleAspect, {}}},
        {SDLK_F9, KMOD_NONE, {ToggleCellWidth, {}}},
        {SDLK_F12, KMOD_NONE, {Screenshot, {}}},
        {SDLK_F8, KMOD_NONE, {ScaleUp, {}}},
        {SDLK_F7, KMOD_LSHIFT, {ScaleDown, {}}},
        // Character keys: their characters come as text, not from here.
        {SDLK_z, KMOD_NONE, {}},
        {SDLK_z, KMOD_LSHIFT, {}},
        {SDLK_SPACE, KMOD_NONE, {}},
        {SDLK_QUOTE, KMOD_NONE, {}},
        {SDLK_SLASH, KMOD_NONE, {}},
        {SDLK_c, KMOD_NONE, {}},
        {SDLK_c, KMOD_LALT, {}},
        {SDLK_TAB, KMOD_NONE, {}},
        {SDLK_LSHIFT, KMOD_LSHIFT, {}},
        {SDLK_CAPSLOCK, KMOD_NONE, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(meaningOfKeyDown(cases[i].key, cases[i].modifiers), cases[i].meaning) << "case " << i;
}

TEST(WindowKeys, TypedText) {
    const struct {
        const char* text;
        std::vector<KeyPress> keys;
    } cases[] = {
        {"Z", {{'Z', 44}}},
        {"z", {{'z', 44}}},
        {"X'/", {{'X', 45}, {'\'', 40}, {'/', 53}}},
        {" ", {{' ', scan::Space}}},
        {"C", {{'C', 46}}},
        {"~", {{'~', 41}}},
        {"\xc3\xa9", {{130, 0}}},                   // é
        {"\xc3\x87\xc3\xbc", {{128, 0}, {129, 0}}}, // Çü
        {"\xe2\x96\x91", {{176, 0}}},               // the light shade
        {"\xc2\xa0", {{255, 0}}},                   // no-break space
        // Never a control code: not as a control character, not as the glyph the PC shows for one.
        {"\r", {}},
        {"\x1b", {}},
        {"\x03", {}},
        {"\x7f", {}},
        {"\xe2\x98\xba", {}}, // the smiling face of code 1
        {"\xe2\x99\xaa", {}}, // the note of code 13
        {"\xe2\x8c\x82", {}}, // the house of code 127
        {"\xc2\x85", {}},     // a C1 control
        // Characters the code page lacks, and bytes that are no UTF-8, are dropped alone.
        {"\xe2\x82\xac", {}},     // the euro sign
        {"\xf0\x9f\x98\x80", {}}, // an emoji
        {"A\xff"
         "B",
         {{'A', 30}, {'B', 48}}},
        {"A\xc3", {{'A', 30}}}, // cut short
        {"\xc0\xaf", {}},       // an over-long "/"
        {"\xed\xa0\x80", {}},   // a surrogate
        {"\xe9x", {{'x', 45}}}, // a lone Latin-1 byte
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(keysOfText(cases[i].text), cases[i].keys) << "case " << i;
}

TEST(WindowKeys, GamepadButtons) {
    // The table: d-pad steers, A and Start Space, B Backspace, X C, Y L, Back Q (where a line is typed,
    // or at the title, PadKeys gives others).
    const struct {
        int button;
        std::optional<KeyPress> key;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyPress{'Z', 44}},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyPress{'X', 45}},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, KeyPress{'\'', 40}},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyPress{'/', 53}},
        {SDL_CONTROLLER_BUTTON_A, KeyPress{' ', 57}},
        {SDL_CONTROLLER_BUTTON_START, KeyPress{' ', 57}},
        {SDL_CONTROLLER_BUTTON_B, KeyPress{8, 14}},
        {SDL_CONTROLLER_BUTTON_X, KeyPress{'C', 46}},
        {SDL_CONTROLLER_BUTTON_Y, KeyPress{'L', 38}},
        {SDL_CONTROLLER_BUTTON_BACK, KeyPress{'Q', 16}},
        {SDL_CONTROLLER_BUTTON_GUIDE, std::nullopt},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, std::nullopt},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, std::nullopt},
        {99, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto key = gameKeyOfPadButton(padButtonOf(c.button));
        EXPECT_EQ(key ? std::optional(keyPressOf(*key)) : std::nullopt, c.key) << c.button;
    }
}

TEST(WindowKeys, LowerCaseSteering) {
    for (const char* text : {"z", "x", "Zz", "hello x"})
        EXPECT_TRUE(holdsLowerCaseSteering(text)) << text;
    for (const char* text : {"", "Z", "X", "'", "/", "c", "\xc3\xa4"})
        EXPECT_FALSE(holdsLowerCaseSteering(text)) << text;
}

} // namespace
} // namespace zigzo
