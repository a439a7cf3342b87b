#pragma once
// The PC keyboard as every backend gives it to the game: the scan codes of its keys, the US layout's
// key for each ASCII character, the key that comes with the break, and which typed characters are
// keys at all. A backend that only learns the character typed gives the game that key's scan code
// with it, as the PC keyboard does.

#include "console/platform.h"

#include <cstdint>
#include <optional>

namespace zigzo {

// PC (set 1) scan codes of the keys without a character of their own, beyond those in platform.h.
namespace scan {
inline constexpr std::uint8_t Tab = 15; // Shift+Tab too
inline constexpr std::uint8_t KeypadStar = 55;
inline constexpr std::uint8_t Home = 71; // the keypad's 7 .. 3, 0 and . share these
inline constexpr std::uint8_t PageUp = 73;
inline constexpr std::uint8_t KeypadMinus = 74;
inline constexpr std::uint8_t Keypad5 = 76;
inline constexpr std::uint8_t KeypadPlus = 78;
inline constexpr std::uint8_t End = 79;
inline constexpr std::uint8_t PageDown = 81;
inline constexpr std::uint8_t Insert = 82;
inline constexpr std::uint8_t Delete = 83;
inline constexpr std::uint8_t IntlBackslash = 86; // the key beside the left Shift on ISO keyboards
// F1-F10 are 59-68; F11 and F12 came later, as 133 and 134.
constexpr std::uint8_t function(int n) {
    return n <= 10 ? static_cast<std::uint8_t>(58 + n) : static_cast<std::uint8_t>(122 + n);
}
} // namespace scan

// The key queued with the break, as Ctrl+C gives it: the console ends the program at its next key.
inline constexpr KeyPress BreakKey{3, 46};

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
