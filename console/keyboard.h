#pragma once
// The US keyboard of the PC: which key types each ASCII character. Every backend that only learns the
// character typed gives the game that key's scan code with it, as the PC keyboard does.

#include <cstdint>

namespace zigzo {

// The scan code of the key that types this ASCII character, shifted or not (Z and z both 44), and of
// Enter, Backspace, Tab and Esc for their control codes; 0 for any other code.
std::uint8_t scanCodeOfAscii(std::uint8_t character);

} // namespace zigzo
