#pragma once
// Code page 437 as Unicode: every code 0-255 is a visible glyph (code 0 shows as a blank).
// The terminal backend draws with it and the tests print screens with it.

#include <array>
#include <cstdint>
#include <string>

namespace zigzo {

extern const std::array<char32_t, 256> Cp437ToUnicode;

// UTF-8 bytes of one code point.
std::string utf8(char32_t codePoint);

// UTF-8 text of a code page 437 glyph.
inline std::string glyphUtf8(std::uint8_t code) { return utf8(Cp437ToUnicode[code]); }

} // namespace zigzo
