#pragma once
// The PC keyboard as every backend gives it to the game: the US layout's key for each ASCII character
// (the scan codes of the other keys are in platform.h), the key that comes with the break, and which
// typed characters are keys at all. A backend that only learns the character typed gives the game
// that key's scan code with it, as the PC keyboard does.

#include "console/platform.h"

#include <cstdint>
#include <optional>

namespace zigzo {

// The key queued with the break, as Ctrl+C gives it: the console ends the program at its next key.
inline constexpr KeyPress BreakKey{3, scan::C};

// The keys with a control code that the game answers: the line editor's Enter and Backspace, and Esc.
inline constexpr KeyPress EnterKey{'\r', scan::Enter};
inline constexpr KeyPress BackspaceKey{'\b', scan::Backspace};
inline constexpr KeyPress EscapeKey{0x1b, scan::Escape};
// Not a key: the idle limit of platform/idle_quit.h was reached (the console throws IdleEnd).
inline constexpr KeyPress IdleEndKey{0, scan::IdleEnd};

// The scan code of the key that types this ASCII character, shifted or not (Z and z both 44), and of
// Enter, Backspace, Tab and Esc for their control codes; 0 for any other code.
std::uint8_t scanCodeOfAscii(std::uint8_t character);

// The code a typed character gives the game: its code page 437 code, 32-126 or 128-255. Nothing for
// a character the code page lacks, nor for the glyphs of the control codes 1-31 and 127 (the smiling
// face of 1, the note of 13, the house of 127): a control code only ever comes from its key (Enter,
// Esc, Backspace, Ctrl and a letter), so pasted or composed text never acts as one.
std::optional<std::uint8_t> typedCode(char32_t codePoint);

// The key of a typed character: typedCode with the US keyboard's scan code for ASCII (0 beyond it).
std::optional<KeyPress> typedKey(char32_t codePoint);

} // namespace zigzo
