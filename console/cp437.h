#pragma once
// Code page 437 as Unicode: every code 0-255 is a visible glyph (code 0 shows as a blank).
// The terminal backend draws with it and the tests print screens with it; the backends read typed
// characters back through it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zigzo {

extern const std::array<char32_t, 256> Cp437ToUnicode;

// UTF-8 bytes of one code point.
std::string utf8(char32_t codePoint);

// UTF-8 text of a code page 437 glyph.
inline std::string glyphUtf8(std::uint8_t code) {
    return utf8(Cp437ToUnicode[code]);
}

// The code whose glyph is this code point, 1-255; nothing when the code page lacks it. Code 0 is left
// out: its blank is the space's glyph, so a space gives 32. Which codes a typed character may become
// is typedCode's rule (console/keyboard.h).
std::optional<std::uint8_t> cp437OfCodePoint(char32_t codePoint);

// The next code point of the UTF-8 `text` from `at` (inside the text), and `at` moved past it; nothing
// for a malformed sequence (an over-long form, a surrogate, beyond U+10FFFF, cut short), and then `at`
// moves past its first byte only.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at);

} // namespace zigzo
