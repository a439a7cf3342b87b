#pragma once
// Whole screens as text, for golden tests.
//
// screenText: 25 lines of the glyphs (code page 437 shown as Unicode), trailing blanks dropped.
// colourText: 25 lines of one character per cell: the foreground as a hex digit 0-f ("g"-"v" when
// the cell blinks), "." for a blank cell whatever its colour, trailing dots dropped.
//
//   EXPECT_TRUE(matchesScreen(console.screen().cells(), expectedGlyphs, expectedColours));
// On a mismatch the message lists every differing row, expected above actual, with a caret line.

#include "console/cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zigzo::testing {

std::string screenText(const Grid& cells);
std::string colourText(const Grid& cells);
// One row of glyphs, trailing blanks dropped.
std::string rowText(const Grid& cells, int row);

// Lines joined with "\n"; handy for writing goldens as a list of rows.
std::string lines(const std::vector<std::string>& rows);

// The colour row of a plain ASCII row printed in one colour: `colour` under every non-blank glyph.
std::string paint(const std::string& row, char colour);

// Compares the glyphs, and the colours when `colours` is not empty.
::testing::AssertionResult matchesScreen(const Grid& cells, const std::string& glyphs,
                                         const std::string& colours = "");

} // namespace zigzo::testing
