/*
 * Turns a grid of cells into two plain texts, one of glyphs and one of colours, and compares them
 * with the texts a test expects. matchesScreen() builds the actual text, splits both sides into
 * padded lines and, when they differ, has diff() write the message. paint() and lines() build
 * expected texts with the same trimming and padding.
 */
#include "testing/screen_text.h"

#include "console/cp437.h"

#include <sstream>

namespace zigzo::testing {

namespace {

bool isBlank(const Cell& cell) {
    return cell.code == ' ' || cell.code == 0 || cell.code == 255;
}

std::string trimRight(std::string s, char c) {
    while (!s.empty() && s.back() == c)
        s.pop_back();
    return s;
}

// Pads to ScreenRows so that an expected text may leave out its empty last rows. Surplus lines are
// kept, so a text that is too long still fails to match.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    while (out.size() < ScreenRows)
        out.emplace_back();
    return out;
}

std::string diff(const std::string& what, const std::string& expected, const std::string& actual) {
    const auto e = splitLines(expected);
    const auto a = splitLines(actual);
    std::ostringstream out;
    out << what << " differ (row: expected / actual):\n";
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        const std::string& x = i < e.size() ? e[i] : std::string();
        const std::string& y = i < a.size() ? a[i] : std::string();
        if (x == y) continue;
        out << "  row " << (i + 1) << "\n    |" << x << "|\n    |" << y << "|\n";
    }
    out << "whole actual " << what << ":\n" << actual << "\n";
    return out.str();
}

} // namespace

std::string rowText(const Grid& cells, int row) {
    std::string line;
    for (int column = 1; column <= ScreenColumns; ++column)
        line += glyphUtf8(cells[cellIndex(row, column)].code);
    // A space byte never occurs inside a multi-byte UTF-8 character, so trimming by bytes cannot
    // split a glyph.
    return trimRight(line, ' ');
}

std::string screenText(const Grid& cells) {
    std::string text;
    for (int row = 1; row <= ScreenRows; ++row)
        text += rowText(cells, row) + "\n";
    return text;
}

std::string colourText(const Grid& cells) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (int row = 1; row <= ScreenRows; ++row) {
        std::string line;
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = cells[cellIndex(row, column)];
            // Blankness is tested first, so a blank cell gives a dot even when it blinks.
            // Foreground 10 gives "a" when steady and "q" when blinking.
            if (isBlank(cell))
                line += '.';
            else if (cell.attribute.blink)
                line += static_cast<char>('g' + cell.attribute.foreground);
            else
                line += digits[cell.attribute.foreground];
        }
        text += trimRight(line, '.') + "\n";
    }
    return text;
}

// "AB C" in colour e becomes "ee.e", the form colourText() gives.
std::string paint(const std::string& row, char colour) {
    std::string out;
    for (char c : row)
        out += c == ' ' ? '.' : colour;
    return trimRight(out, '.');
}

std::string lines(const std::vector<std::string>& rows) {
    std::string text;
    for (const auto& row : rows)
        text += row + "\n";
    for (size_t i = rows.size(); i < ScreenRows; ++i)
        text += "\n";
    return text;
}

::testing::AssertionResult matchesScreen(const Grid& cells, const std::string& glyphs,
                                         const std::string& colours) {
    const std::string actualGlyphs = screenText(cells);
    if (splitLines(actualGlyphs) != splitLines(glyphs))
        return ::testing::AssertionFailure() << diff("glyphs", glyphs, actualGlyphs);
    // Colours are compared only once the glyphs agree. To expect a screen of nothing but blanks,
    // pass the newlines that lines() makes from no rows, which are not an empty string.
    if (!colours.empty()) {
        const std::string actualColours = colourText(cells);
        if (splitLines(actualColours) != splitLines(colours))
            return ::testing::AssertionFailure() << diff("colours", colours, actualColours);
    }
    return ::testing::AssertionSuccess();
}

} // namespace zigzo::testing
