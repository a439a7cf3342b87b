/*
 * Turns characters into keys in two steps: a Unicode character becomes a code page 437 code or is
 * turned away, and that code then finds its scan code in a table built at compile time.
 */
#include "console/keyboard.h"

#include "console/cp437.h"

#include <array>
#include <string_view>

namespace zigzo {

namespace {

// Scan codes by ASCII code; shifted characters share their key's code.
constexpr std::array<std::uint8_t, 128> AsciiScan = [] {
    // Starts as all zeros, so a code that no line below fills in reports no key.
    std::array<std::uint8_t, 128> scanOf{};
    // Scan codes run on along a row, so the position gives the code: e is third in the row from 16
    // and gets 18. Both strings must be equally long, as the loop follows the first.
    const auto row = [&](std::string_view keys, std::string_view shifted, std::uint8_t first) {
        for (size_t i = 0; i < keys.size(); ++i) {
            scanOf[static_cast<std::uint8_t>(keys[i])] = static_cast<std::uint8_t>(first + i);
            scanOf[static_cast<std::uint8_t>(shifted[i])] = static_cast<std::uint8_t>(first + i);
        }
    };
    row("1234567890-=", "!@#$%^&*()_+", 2);
    row("qwertyuiop[]", "QWERTYUIOP{}", 16);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", 30);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", 43);
    scanOf[' '] = scan::Space;
    scanOf['\r'] = scan::Enter;
    scanOf['\b'] = scan::Backspace;
    scanOf['\t'] = scan::Tab;
    scanOf[0x1b] = scan::Escape;
    return scanOf;
}();

} // namespace

std::uint8_t scanCodeOfAscii(std::uint8_t character) {
    // The table ends at 127, so higher codes must not index it.
    return character < AsciiScan.size() ? AsciiScan[character] : 0;
}

std::optional<std::uint8_t> typedCode(char32_t codePoint) {
    const auto code = cp437OfCodePoint(codePoint);
    // The test is on the converted code, which also catches symbols whose code page position is a
    // control code.
    if (!code || *code < 0x20 || *code == 0x7f) return std::nullopt;
    return code;
}

std::optional<KeyPress> typedKey(char32_t codePoint) {
    const auto code = typedCode(codePoint);
    if (!code) return std::nullopt;
    return KeyPress{*code, scanCodeOfAscii(*code)};
}

} // namespace zigzo
