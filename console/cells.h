#pragma once
// The cells of the 40 x 25 text screen: what the console keeps and what every display shows.

#include <array>
#include <cstdint>

namespace zigzo {

inline constexpr int ScreenRows = 25;
inline constexpr int ScreenColumns = 40;
inline constexpr int PrintAreaRows = 24; // scrolling moves rows 1-24 only; row 25 is never scrolled

// Foreground 0-15 and background 0-7 are numbers of the PC text palette (1 blue, 4 red, 14 yellow...).
struct Attribute {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool blink = false;
    friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct Cell {
    std::uint8_t code = ' '; // code page 437
    Attribute attribute;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Row-major, row 1 column 1 first.
using Grid = std::array<Cell, ScreenRows * ScreenColumns>;

inline constexpr int cellIndex(int row, int column) {
    return (row - 1) * ScreenColumns + (column - 1);
}

struct Cursor {
    int row = 1;
    int column = 1;
    bool visible = false;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

} // namespace zigzo
