#include "platform/terminal/screen_renderer.h"

#include "console/cp437.h"
#include "platform/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zigzo {
namespace {

// A small terminal that understands exactly the sequences the renderer may send (CUP, SGR, ED 2,
// DECTCEM) and fails the test on anything else: any control byte, any other sequence, bad UTF-8.
// Automatic wrap is off, as the platform sets it: writing past the last column overwrites it.
class TestTerminal {
  public:
    struct Shown {
        char32_t glyph = U' ';
        int sgrForeground = 39; // 30-37, 90-97, or 39 for the default
        bool bold = false;
        int sgrBackground = 49;
        bool blink = false;
    };

    explicit TestTerminal(TerminalSize size)
        : size_(size), cells_(static_cast<size_t>(size.columns * size.rows)) {}

    void write(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                i = sequence(bytes, i);
            } else if (byte < 0x20 || byte == 0x7f) {
                ADD_FAILURE() << "raw control byte " << int(byte) << " at " << i;
                ++i;
            } else {
                i = character(bytes, i);
            }
        }
    }

    const Shown& at(int row, int column) const {
        return cells_[static_cast<size_t>((row - 1) * size_.columns + (column - 1))];
    }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    std::string rowText(int row) const {
        std::string text;
        for (int column = 1; column <= size_.columns; ++column)
            text += utf8(at(row, column).glyph);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

  private:
    size_t sequence(const std::string& bytes, size_t i) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
            ADD_FAILURE() << "ESC not followed by [ at " << i;
            return i + 1;
        }
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e))
            ++end;
        if (end >= bytes.size()) {
            ADD_FAILURE() << "unfinished sequence at " << i;
            return end;
        }
        const std::string params = bytes.substr(i + 2, end - i - 2);
        const char final = bytes[end];
        std::vector<int> numbers;
        bool isPrivate = !params.empty() && params[0] == '?';
        {
            int n = -1;
            for (char c : params.substr(isPrivate ? 1 : 0)) {
                if (c == ';') {
                    numbers.push_back(n < 0 ? 0 : n);
                    n = -1;
                } else if (c >= '0' && c <= '9') {
                    n = (n < 0 ? 0 : n) * 10 + (c - '0');
                } else {
                    ADD_FAILURE() << "odd parameter byte in " << params;
                }
            }
            numbers.push_back(n < 0 ? 0 : n);
        }
        if (isPrivate && (final == 'h' || final == 'l') && numbers == std::vector<int>{25}) {
            cursorVisible_ = final == 'h';
        } else if (!isPrivate && final == 'H' && numbers.size() == 2) {
            row_ = numbers[0];
            column_ = numbers[1];
            EXPECT_TRUE(row_ >= 1 && row_ <= size_.rows && column_ >= 1 && column_ <= size_.columns)
                << "move out of the screen to " << row_ << ";" << column_;
        } else if (!isPrivate && final == 'J' && numbers == std::vector<int>{2}) {
            for (Shown& cell : cells_)
                cell = Shown{U' ', 39, false, pen_.sgrBackground, false};
        } else if (!isPrivate && final == 'm') {
            for (int n : numbers) {
                if (n == 0)
                    pen_ = Shown{};
                else if (n == 1)
                    pen_.bold = true;
                else if (n == 5)
                    pen_.blink = true;
                else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
                    pen_.sgrForeground = n;
                else if (n >= 40 && n <= 47)
                    pen_.sgrBackground = n;
                else
                    ADD_FAILURE() << "unexpected SGR " << n;
            }
        } else {
            ADD_FAILURE() << "unexpected sequence ESC [ " << params << " " << final;
        }
        return end + 1;
    }

    size_t character(const std::string& bytes, size_t i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(i + k < bytes.size() ? bytes[i + k] : 0);
            if ((next & 0xc0) != 0x80) {
                ADD_FAILURE() << "bad UTF-8 at " << i;
                return i + 1;
            }
            c = (c << 6) | (next & 0x3f);
        }
        if (c >= 0x80 && c <= 0x9f) ADD_FAILURE() << "C1 control character at " << i;
        if (row_ < 1 || row_ > size_.rows || column_ < 1 || column_ > size_.columns) {
            ADD_FAILURE() << "character written at an unknown place";
        } else {
            Shown& cell = cells_[static_cast<size_t>((row_ - 1) * size_.columns + (column_ - 1))];
            cell = pen_;
            cell.glyph = c;
            if (column_ < size_.columns) ++column_;
        }
        return i + static_cast<size_t>(length);
    }

    TerminalSize size_;
    std::vector<Shown> cells_;
    Shown pen_{};
    int row_ = 1;
    int column_ = 1;
    bool cursorVisible_ = true;
};

// The code points of a UTF-8 text.
std::u32string codePoints(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3f);
        out += c;
        i += static_cast<size_t>(length);
    }
    return out;
}

// The PC colour a foreground on the test terminal stands for.
int pcColourOf(const TestTerminal::Shown& shown) {
    const int code = shown.sgrForeground;
    const int ansi = code >= 90 ? code - 90 : code - 30;
    const bool bright = code >= 90 || shown.bold;
    return ansiHue(ansi) + (bright ? 8 : 0); // swapping red and blue undoes itself
}

// Checks that the terminal shows the grid where the layout of this size puts it, in its colours.
::testing::AssertionResult showsGrid(const TestTerminal& terminal, const Grid& cells, TerminalSize size) {
    const bool wide = layoutFor(size) == Layout::Wide;
    const int width = wide ? 2 : 1;
    const int offset = (size.columns - ScreenColumns * width) / 2;
    for (int row = 1; row <= std::min(ScreenRows, size.rows); ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = cells[static_cast<size_t>(cellIndex(row, column))];
            const std::u32string expected = codePoints(wide ? wideGlyph(cell.code) : narrowGlyph(cell.code));
            for (int part = 0; part < width; ++part) {
                const auto& shown = terminal.at(row, offset + (column - 1) * width + 1 + part);
                const auto failure = [&] {
                    return ::testing::AssertionFailure() << "row " << row << " column " << column << " part "
                                                         << part << " (code " << int(cell.code) << "): ";
                };
                if (shown.glyph != expected[static_cast<size_t>(part)])
                    return failure() << "shows U+" << std::hex << int(shown.glyph);
                if (pcColourOf(shown) != cell.attribute.foreground)
                    return failure() << "foreground " << pcColourOf(shown);
                if (shown.sgrBackground != 40 + ansiHue(cell.attribute.background))
                    return failure() << "background";
                if (shown.blink != cell.attribute.blink) return failure() << "blink";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

Grid blankGrid() {
    Grid cells;
    cells.fill(Cell{});
    return cells;
}

void put(Grid& cells, int row, int column, std::uint8_t code, std::uint8_t foreground = 7) {
    cells[static_cast<size_t>(cellIndex(row, column))] = Cell{code, Attribute{foreground, 0, false}};
}

TEST(ScreenRenderer, GlyphsAreNeverRawControlBytes) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        for (const std::string& bytes : {narrowGlyph(c), wideGlyph(c)}) {
            for (char b : bytes) {
                const auto byte = static_cast<unsigned char>(b);
                EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "code " << code;
            }
        }
        const std::u32string narrow = codePoints(narrowGlyph(c));
        ASSERT_EQ(narrow.size(), 1u) << "code " << code;
        const char32_t expected = (code == 0 || code == 255) ? U' ' : Cp437ToUnicode[c];
        EXPECT_EQ(narrow[0], expected) << "code " << code;
    }
    // Control-range codes show their glyphs.
    EXPECT_EQ(codePoints(narrowGlyph(1)), U"\x263A");
    EXPECT_EQ(codePoints(narrowGlyph(8)), U"\x25D8");
    EXPECT_EQ(codePoints(narrowGlyph(13)), U"\x266A");
    EXPECT_EQ(codePoints(narrowGlyph(27)), U"\x2190");
    EXPECT_EQ(codePoints(narrowGlyph(127)), U"\x2302");
}

TEST(ScreenRenderer, WideCellsKeepBlocksSolid) {
    const struct {
        std::uint8_t code;
        std::u32string wide;
    } cases[] = {
        {219, U"\x2588\x2588"},
        {176, U"\x2591\x2591"},
        {177, U"\x2592\x2592"},
        {178, U"\x2593\x2593"},
        {220, U"\x2584\x2584"},
        {223, U"\x2580\x2580"},
        {221, U"\x2588 "}, // the left half of a double cell is its whole left column
        {222, U" \x2588"},
        {'A', U"A "},
        {1, U"\x263A "},
        {8, U"\x25D8 "},
        {0, U"  "},
        {255, U"  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codePoints(wideGlyph(c.code)), c.wide) << "code " << int(c.code);
}

TEST(ScreenRenderer, PcColoursMapToAnsi) {
    const int hues[8] = {0, 4, 2, 6, 1, 5, 3, 7}; // black blue green cyan red magenta brown grey
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(ansiHue(pc), hues[pc % 8]) << "colour " << pc;

    const struct {
        Attribute attribute;
        std::string sixteen;
        std::string eight;
    } cases[] = {
        {{7, 0, false}, "\x1b[0;37;40m", "\x1b[0;37;40m"},
        {{1, 0, false}, "\x1b[0;34;40m", "\x1b[0;34;40m"},
        {{4, 0, false}, "\x1b[0;31;40m", "\x1b[0;31;40m"},
        {{6, 0, false}, "\x1b[0;33;40m", "\x1b[0;33;40m"},
        {{8, 0, false}, "\x1b[0;90;40m", "\x1b[0;1;30;40m"},
        {{9, 0, false}, "\x1b[0;94;40m", "\x1b[0;1;34;40m"},
        {{10, 0, false}, "\x1b[0;92;40m", "\x1b[0;1;32;40m"},
        {{14, 0, false}, "\x1b[0;93;40m", "\x1b[0;1;33;40m"},
        {{15, 0, false}, "\x1b[0;97;40m", "\x1b[0;1;37;40m"},
        {{4, 0, true}, "\x1b[0;31;40;5m", "\x1b[0;31;40;5m"},
        {{15, 1, false}, "\x1b[0;97;44m", "\x1b[0;1;37;44m"},
        {{0, 6, false}, "\x1b[0;30;43m", "\x1b[0;30;43m"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(sgrOf(cases[i].attribute, ColourMode::Sixteen), cases[i].sixteen) << "case " << i;
        EXPECT_EQ(sgrOf(cases[i].attribute, ColourMode::Eight), cases[i].eight) << "case " << i;
    }
}

TEST(ScreenRenderer, ColourModeOfTheTerminal) {
    const struct {
        const char* term;
        const char* colorTerm;
        int terminfo;
        ColourMode mode;
    } cases[] = {
        {"xterm", "", 8, ColourMode::Sixteen},          {"xterm-256color", "", 256, ColourMode::Sixteen},
        {"screen", "", 8, ColourMode::Sixteen},         {"tmux-256color", "", -1, ColourMode::Sixteen},
        {"rxvt-unicode", "", 88, ColourMode::Sixteen},  {"alacritty", "", 256, ColourMode::Sixteen},
        {"foot", "truecolor", -1, ColourMode::Sixteen}, {"linux", "", 8, ColourMode::Eight},
        {"vt100", "", -1, ColourMode::Eight},           {"", "", -1, ColourMode::Eight},
        {"linux-16color", "", 16, ColourMode::Sixteen},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(colourModeFor(cases[i].term, cases[i].colorTerm, cases[i].terminfo), cases[i].mode)
            << "case " << i;
}

TEST(ScreenRenderer, EveryCodeOnTheGridReachesTheTerminalAsItsGlyph) {
    for (TerminalSize size : {TerminalSize{80, 25}, TerminalSize{40, 24}}) {
        SCOPED_TRACE(size.columns);
        Grid cells = blankGrid();
        for (int code = 0; code < 256; ++code)
            cells[static_cast<size_t>(code)] =
                Cell{static_cast<std::uint8_t>(code),
                     Attribute{static_cast<std::uint8_t>(code % 16), static_cast<std::uint8_t>(code % 8),
                               code % 7 == 0}};
        ScreenRenderer renderer(ColourMode::Sixteen);
        TestTerminal terminal(size);
        terminal.write(renderer.render(cells, Cursor{}, size));
        EXPECT_TRUE(showsGrid(terminal, cells, size));
        EXPECT_FALSE(terminal.cursorVisible());
    }
}

TEST(ScreenRenderer, NoChangeSendsNothing) {
    const TerminalSize size{80, 25};
    ScreenRenderer renderer(ColourMode::Sixteen);
    Grid cells = blankGrid();
    put(cells, 3, 3, 'A');
    EXPECT_FALSE(renderer.render(cells, Cursor{}, size).empty());
    EXPECT_EQ(renderer.render(cells, Cursor{}, size), "");
    // A hidden cursor that moves is no change either.
    EXPECT_EQ(renderer.render(cells, Cursor{10, 10, false}, size), "");
    const Cursor shown{5, 6, true};
    EXPECT_NE(renderer.render(cells, shown, size), "");
    EXPECT_EQ(renderer.render(cells, shown, size), "");
}

TEST(ScreenRenderer, OneCellChangeSendsAMoveAColourAndTheGlyph) {
    ScreenRenderer renderer(ColourMode::Sixteen);
    Grid cells = blankGrid();
    renderer.render(cells, Cursor{}, {80, 25});

    put(cells, 5, 10, 'A', 14);
    // Only the foreground changes: the colour is sent as that alone.
    EXPECT_EQ(renderer.render(cells, Cursor{}, {80, 25}), "\x1b[5;19H\x1b[93mA ");
    // The next cell along, in the same colour: no move, no colour.
    put(cells, 5, 11, 8, 14);
    EXPECT_EQ(renderer.render(cells, Cursor{}, {80, 25}), "\xe2\x97\x98 ");
    // Narrow and centred: column 10 of a 60-column terminal is terminal column 20.
    ScreenRenderer narrow(ColourMode::Eight);
    narrow.render(cells, Cursor{}, {60, 24});
    put(cells, 5, 10, 'B', 9);
    EXPECT_EQ(narrow.render(cells, Cursor{}, {60, 24}), "\x1b[5;20H\x1b[1;34mB");
}

TEST(ScreenRenderer, AStepOfTheCreatureCostsAFewDozenBytes) {
    ScreenRenderer renderer(ColourMode::Sixteen);
    Grid cells = blankGrid();
    for (int column = 1; column <= 40; ++column) {
        put(cells, 6, column, 219, 9);
        put(cells, 22, column, 219, 9);
    }
    put(cells, 10, 10, 8, 10);
    renderer.render(cells, Cursor{}, {80, 24});

    // The head moves on one cell (drawn in the trail's colour) and the score's last digit changes.
    put(cells, 10, 11, 8, 10);
    put(cells, 1, 30, '7', 15);
    const std::string step = renderer.render(cells, Cursor{}, {80, 24});
    EXPECT_LE(step.size(), 40u) << step;
}

TEST(ScreenRenderer, CursorShowsOnlyWhenVisible) {
    ScreenRenderer renderer(ColourMode::Sixteen);
    TestTerminal terminal({100, 30});
    Grid cells = blankGrid();
    terminal.write(renderer.render(cells, Cursor{}, {100, 30}));
    EXPECT_FALSE(terminal.cursorVisible());

    put(cells, 12, 7, 'N');
    terminal.write(renderer.render(cells, Cursor{12, 8, true}, {100, 30}));
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_EQ(terminal.cursorRow(), 12);
    EXPECT_EQ(terminal.cursorColumn(), 10 + 7 * 2 + 1); // centred: 10 columns of margin

    terminal.write(renderer.render(cells, Cursor{12, 8, false}, {100, 30}));
    EXPECT_FALSE(terminal.cursorVisible());
    // Row 25 is not there on a 24-line terminal, so neither is a cursor on it.
    ScreenRenderer small(ColourMode::Sixteen);
    TestTerminal lines24({80, 24});
    lines24.write(small.render(cells, Cursor{25, 1, true}, {80, 24}));
    EXPECT_FALSE(lines24.cursorVisible());
}

TEST(ScreenRenderer, RowTwentyFiveShowsWhereTheTerminalHasIt) {
    Grid cells = blankGrid();
    put(cells, 24, 1, 'x');
    put(cells, 25, 1, 'y');
    for (int rows : {24, 25, 40}) {
        ScreenRenderer renderer(ColourMode::Sixteen);
        TestTerminal terminal({80, rows});
        terminal.write(renderer.render(cells, Cursor{}, {80, rows}));
        EXPECT_EQ(terminal.rowText(24), "x") << rows; // the test terminal fails any move below its last line
        if (rows >= 25) {
            EXPECT_EQ(terminal.rowText(25), "y") << rows;
        }
    }
}

TEST(ScreenRenderer, TooSmallShowsANoticeUntilItFits) {
    ScreenRenderer renderer(ColourMode::Sixteen);
    Grid cells = blankGrid();
    put(cells, 1, 1, 'Z');

    TestTerminal tiny({30, 10});
    tiny.write(renderer.render(cells, Cursor{2, 2, true}, {30, 10}));
    EXPECT_FALSE(tiny.cursorVisible());
    std::string shown;
    for (int row = 1; row <= 10; ++row)
        shown += tiny.rowText(row) + (tiny.rowText(row).empty() ? "" : " ");
    EXPECT_EQ(shown, "Zigzo needs a terminal of at least 40 x 24; this one is 30 x 10. ");
    EXPECT_EQ(renderer.render(cells, Cursor{}, {30, 10}), "") << "the notice stays as it is";

    TestTerminal shorter({79, 23});
    shorter.write(renderer.render(cells, Cursor{}, {79, 23}));
    EXPECT_EQ(shorter.rowText(1), "Zigzo needs a terminal of at least 40 x 24; this one is 79 x 23.");

    // A terminal too narrow even for the longest word still gets what fits.
    ScreenRenderer narrowest(ColourMode::Sixteen);
    TestTerminal three({3, 2});
    three.write(narrowest.render(cells, Cursor{}, {3, 2}));
    EXPECT_EQ(three.rowText(1), "Zig");

    // Back to a size that fits: the whole screen comes back.
    TestTerminal fits({40, 24});
    fits.write(renderer.render(cells, Cursor{}, {40, 24}));
    EXPECT_TRUE(showsGrid(fits, cells, {40, 24}));
}

// Whatever changes between renders, and whatever the size does, the terminal ends up showing the
// grid: the diff never forgets a cell, a colour or a move.
TEST(ScreenRenderer, DiffsAlwaysLeaveTheGridShown) {
    std::mt19937 random(403);
    const TerminalSize sizes[] = {{80, 25}, {80, 24}, {120, 40}, {40, 24}, {79, 25}, {39, 30}};
    for (ColourMode mode : {ColourMode::Sixteen, ColourMode::Eight}) {
        ScreenRenderer renderer(mode);
        TerminalSize size = sizes[0];
        TestTerminal terminal(size);
        Grid cells = blankGrid();
        for (int round = 0; round < 300; ++round) {
            if (random() % 25 == 0) {
                size = sizes[random() % std::size(sizes)];
                terminal = TestTerminal(size); // a resize leaves the old content unknown
                renderer.invalidate();
            }
            const int changes = static_cast<int>(random() % 12);
            for (int i = 0; i < changes; ++i) {
                Cell& cell = cells[random() % cells.size()];
                cell.code = static_cast<std::uint8_t>(random() % 256);
                cell.attribute.foreground = static_cast<std::uint8_t>(random() % 16);
                cell.attribute.background = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 8 : 0);
                cell.attribute.blink = random() % 10 == 0;
            }
            const Cursor cursor{static_cast<int>(1 + random() % 25), static_cast<int>(1 + random() % 40),
                                random() % 3 == 0};
            terminal.write(renderer.render(cells, cursor, size));
            if (layoutFor(size) == Layout::TooSmall) continue;
            ASSERT_TRUE(showsGrid(terminal, cells, size)) << "round " << round;
            const bool cursorOnScreen = cursor.visible && cursor.row <= std::min(size.rows, 25);
            ASSERT_EQ(terminal.cursorVisible(), cursorOnScreen) << "round " << round;
        }
    }
}

} // namespace
} // namespace zigzo
