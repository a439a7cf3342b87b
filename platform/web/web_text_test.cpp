/*
 * Checks the mirror's text on small hand-made grids and status lines, comparing whole strings so
 * that a stray blank or separator shows up.
 */
#include "platform/web/web_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zigzo::web {
namespace {

// Writes one cell per byte, so `codes` holds code page 437 bytes, not UTF-8. Attributes stay as
// they were, and the text has to fit in its row.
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
    // The blank between the trail and the block stays, as only trailing blanks go.
    std::string expected = "  Zigzo\n\u263a\u25d8 \u2588\n";
    // Row 3 is empty too, although codes 0 and 255 were put there.
    for (int row = 3; row <= 24; ++row)
        expected += "\n";
    // A start at column 38 leaves 37 leading blanks, which are kept.
    expected += std::string(37, ' ') + "end\n";
    EXPECT_EQ(text, expected);
}

TEST(WebText, ColoursAndBlinkingAreNotText) {
    Grid a{}, b{};
    put(a, 5, 5, "SCORE");
    put(b, 5, 5, "SCORE");
    b[static_cast<std::size_t>(cellIndex(5, 5))].attribute = {14, 1, true};
    EXPECT_TRUE(sameText(a, b));
    // Column 9 holds the last letter of the word begun at column 5, so one changed character is
    // enough.
    put(b, 5, 9, "F");
    EXPECT_FALSE(sameText(a, b));
}

TEST(WebText, AReplaysStatusIsSpokenWhenMoreThanItsClockChanges) {
    struct Case {
        const char* line;
        const char* spoken;
    };
    // The second line differs from the first only by its clock and its key, so both must read the
    // same. The third has hours in its clock, and the empty line gives nothing, not even "Replay".
    const Case cases[] = {
        {"REPLAY  1:02 / 2:13  Classic  game 2 of 6  x2  paused", "Replay: Classic, game 2 of 6, x2, paused"},
        {"REPLAY  1:03 / 2:13  Classic  game 2 of 6  x2  paused  key: Space",
         "Replay: Classic, game 2 of 6, x2, paused"},
        {"REPLAY  1:02:05 / 1:06:40  Levels  game 12 of 14  x1/8", "Replay: Levels, game 12 of 14, x1/8"},
        {"REPLAY  0:05  game 1", "Replay: game 1"},
        {"REPLAY  2:13 / 2:13  the end", "Replay: the end"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spokenStatus(c.line), c.spoken) << c.line;
}

} // namespace
} // namespace zigzo::web
