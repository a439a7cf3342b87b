#include "platform/web/web_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zigzo::web {
namespace {

void put(Grid& cells, int row, int column, std::string_view codes) {
    for (char code : codes)
        cells[static_cast<std::size_t>(cellIndex(row, column++))].code = static_cast<std::uint8_t>(code);
}

TEST(WebText, TwentyFiveRowsWithoutTrailingBlanksInUnicode) {
    Grid cells{};
    put(cells, 1, 3, "Zigzo");
    put(cells, 2, 1, "\x01\x08 \xdb"); // a smiling face, the trail, a blank, the full block
    put(cells, 25, 38, "end");
    cells[static_cast<std::size_t>(cellIndex(3, 5))].code = 0; // blanks of the font
    cells[static_cast<std::size_t>(cellIndex(3, 6))].code = 255;
    const std::string text = screenText(cells);
    std::string expected = "  Zigzo\n\u263a\u25d8 \u2588\n";
    for (int row = 3; row <= 24; ++row)
        expected += "\n";
    expected += std::string(37, ' ') + "end\n";
    EXPECT_EQ(text, expected);
}

TEST(WebText, ColoursAndBlinkingAreNotText) {
    Grid a{}, b{};
    put(a, 5, 5, "SCORE");
    put(b, 5, 5, "SCORE");
    b[static_cast<std::size_t>(cellIndex(5, 5))].attribute = {14, 1, true};
    EXPECT_TRUE(sameText(a, b));
    put(b, 5, 9, "F");
    EXPECT_FALSE(sameText(a, b));
}

} // namespace
} // namespace zigzo::web
