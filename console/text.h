#pragma once
// Texts are byte strings of code page 437 codes (never UTF-8), and the small text operations the
// screens need. Every number of the game is a single-precision float.

#include "console/platform.h"

#include <string>
#include <string_view>

namespace zigzo {

using Text = std::string;

// The one-character text with that code; fails with code 5 outside 0-255.
Text charText(int code);
// The first / last n characters; the whole text when it is shorter. Fails with code 5 for n < 0.
Text leftText(std::string_view text, int n);
Text rightText(std::string_view text, int n);
// True when both texts hold the same codes: exact, "q" differs from "Q".
bool textEquals(std::string_view a, std::string_view b);
// The same for a text and a literal, worked out here: no call into the C library to measure the
// literal and compare (every tick compares the key with each steering key).
inline bool textIs(const Text& text, const char* literal) {
    size_t i = 0;
    for (; literal[i] != '\0'; ++i)
        if (i == text.size() || text[i] != literal[i]) return false;
    return i == text.size();
}

// The decimal number at the start of `text` (optional sign, digits, optional point and fraction,
// optional exponent with E or D), read as far as it goes; 0 when the text does not start with one.
// Leading spaces, tabs and line feeds are skipped. Values beyond the float range are clamped to it.
float numberValue(std::string_view text);

// The first item of a typed line: leading spaces, tabs and line feeds skipped; a text in double quotes
// up to the closing quote (or the end); otherwise everything up to the first comma, trailing spaces kept.
Text firstItem(std::string_view line);

// A key as the game reads it: its character, or code 0 and its PC scan code for a key without one.
Text keyText(KeyPress key);

// A date as MM-DD-YYYY, each number cut to its last digits.
Text dateText(CalendarDate date);

// Byte as its code 0-255.
inline int codeOf(char c) {
    return static_cast<unsigned char>(c);
}

} // namespace zigzo
