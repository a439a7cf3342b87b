#include "platform/terminal/screen_renderer.h"

#include "console/cp437.h"
#include "console/palette.h"
#include "platform/terminal/terminal_caps.h"
#include "testing/model_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace zigzo {
namespace {

// The model terminal (testing/model_terminal.h), failing the test at the first byte it does not take.
class TestTerminal : public testing::ModelTerminal {
  public:
    explicit TestTerminal(TerminalSize size, Charset charset = Charset::Utf8)
        : ModelTerminal(size, charset) {}
    void write(const std::string& bytes) {
        ModelTerminal::write(bytes);
        EXPECT_EQ(fault(), "");
    }
};

// The code points of a UTF-8 text.
std::u32string codePoints(const std::string& text) {
    // Expects well-formed UTF-8: it checks neither continuation bytes nor the end of the text. It
    // is meant for the glyph tables' own strings, while rendered output goes through the checking
    // decoder of TestTerminal.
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

// Checks that the terminal shows the grid where the layout of this size puts it, in its colours.
::testing::AssertionResult showsGrid(const TestTerminal& terminal, const Grid& cells, TerminalSize size,
                                     const TerminalLooks& looks = {}) {
    const std::string difference = testing::gridDifference(terminal, cells, size, looks);
    if (!difference.empty()) return ::testing::AssertionFailure() << difference;
    return ::testing::AssertionSuccess();
}

Grid blankGrid() {
    Grid cells;
    cells.fill(Cell{});
    return cells;
}

// Replaces the whole cell, so an earlier background or blink is lost: the result is on black and
// steady. Tests that need a background set it on the cell afterwards.
void put(Grid& cells, int row, int column, std::uint8_t code, std::uint8_t foreground = 7) {
    cells[static_cast<size_t>(cellIndex(row, column))] = Cell{code, Attribute{foreground, 0, false}};
}

// The terminals the tests draw on: UTF-8 in three colour modes, and the ASCII form without a
// line-drawing set, with xterm's (ESC ( 0 and ESC ( B, the checkerboard only) and with screen's
// (SO and SI after ESC ( B ESC ) 0, the checkerboard and the block).
const LineDrawing XtermSet{"", "\x1b(0", "\x1b(B", true, false};
// Shifts between two prepared sets, so the prepare string has to reach the terminal before the
// first SO; XtermSet needs none because its switch designates G0 directly.
const LineDrawing ScreenSet{"\x1b(B\x1b)0", "\x0e", "\x0f", true, true};
// Each entry is used as a whole; the pairs do not cover every combination of colour mode and set.
// Tests that loop over this list also run an entry added here.
const TerminalLooks AllLooks[] = {
    {ColourMode::Sixteen, Charset::Utf8, {}},      {ColourMode::Eight, Charset::Utf8, {}},
    {ColourMode::Direct, Charset::Utf8, {}},       {ColourMode::Sixteen, Charset::Ascii, {}},
    {ColourMode::Eight, Charset::Ascii, XtermSet}, {ColourMode::Direct, Charset::Ascii, ScreenSet},
};

// The cast matters where char is signed: a byte such as 0xe2 would be negative and pass for
// smaller than 0x80.
bool allAscii(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every code goes out as one code point that reads back as that code, never as a raw control byte;
// 0 and 255 are blank.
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
        EXPECT_EQ(cp437OfCodePoint(narrow[0]), code == 0 || code == 255 ? 32 : code) << "code " << code;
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
    // Indexed by PC hue. Swapping the bits for 1 and 4 gives each entry: blue 1 becomes 4, cyan 3
    // (blue and green) becomes 6, while black, green, magenta and grey stay. The loop to 16 shows
    // that the bright bit makes no difference.
    const int hues[8] = {0, 4, 2, 6, 1, 5, 3, 7}; // black blue green cyan red magenta brown grey
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(ansiHue(pc), hues[pc % 8]) << "colour " << pc;

    // Foregrounds 8 to 15 differ between the modes: 90 to 97 in sixteen colours, bold with 30 to
    // 37 in eight. Colour 9 has hue 1, ANSI 4, hence 94 or 1;34. Backgrounds have no bright form:
    // 6 is ANSI 3, hence 43 in both.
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
    // The third column is the number of colours terminfo reports, -1 for none. The name can
    // outweigh that number: xterm gets sixteen colours although 8 is reported, while linux with 8
    // gets eight.
    const struct {
        const char* term;
        const char* colorTerm;
        int terminfo;
        ColourMode mode;
    } cases[] = {
        {"xterm", "", 8, ColourMode::Sixteen},          {"xterm-256color", "", 256, ColourMode::Sixteen},
        {"screen", "", 8, ColourMode::Sixteen},         {"tmux-256color", "", -1, ColourMode::Sixteen},
        {"rxvt-unicode", "", 88, ColourMode::Sixteen},  {"alacritty", "", 256, ColourMode::Sixteen},
        {"foot", "truecolor", -1, ColourMode::Direct},  {"linux", "", 8, ColourMode::Eight},
        {"vt100", "", -1, ColourMode::Eight},           {"", "", -1, ColourMode::Eight},
        {"linux-16color", "", 16, ColourMode::Sixteen},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(colourModeFor(cases[i].term, cases[i].colorTerm, cases[i].terminfo), cases[i].mode)
            << "case " << i;
}

TEST(ScreenRenderer, OnlyTheXtermLikeTerminalsAreSentATitle) {
    const struct {
        const char* term;
        bool titles;
    } cases[] = {
        {"xterm-256color", true}, {"tmux-256color", true}, {"screen", true}, {"rxvt-unicode", true},
        {"foot", true},           {"st-256color", true},   {"st", true},     {"linux", false},
        {"vt100", false},         {"dumb", false},         {"", false},      {"stterm", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titlesFor(c.term), c.titles) << c.term;
}

TEST(ScreenRenderer, EveryCodeOnTheGridReachesTheTerminalAsItsGlyph) {
    for (const TerminalLooks& looks : AllLooks)
        for (TerminalSize size : {TerminalSize{80, 25}, TerminalSize{40, 24}}) {
            SCOPED_TRACE(::testing::Message()
                         << size.columns << " columns, colours " << int(looks.colours) << ", charset "
                         << int(looks.charset) << ", set " << looks.lineDrawing.on);
            Grid cells = blankGrid();
            for (int code = 0; code < 256; ++code)
                cells[static_cast<size_t>(code)] =
                    Cell{static_cast<std::uint8_t>(code),
                         Attribute{static_cast<std::uint8_t>(code % 16), static_cast<std::uint8_t>(code % 8),
                                   code % 7 == 0}};
            ScreenRenderer renderer(looks);
            TestTerminal terminal(size, looks.charset);
            const std::string bytes = renderer.render(cells, Cursor{}, size);
            terminal.write(bytes);
            EXPECT_TRUE(showsGrid(terminal, cells, size, looks));
            EXPECT_FALSE(terminal.cursorVisible());
            EXPECT_TRUE(looks.charset == Charset::Utf8 || allAscii(bytes));
        }
}

TEST(ScreenRenderer, AsciiTableCoversEveryCode) {
    std::string table;
    for (int code = 0; code < 256; ++code) {
        const char c = asciiGlyph(static_cast<std::uint8_t>(code));
        table += c;
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "code " << code << " is not printable ASCII";
        // 0x7f is left out because it is a control code in ASCII but has a glyph in code page 437,
        // so it cannot stand for itself.
        if (code >= 0x20 && code < 0x7f) {
            EXPECT_EQ(c, code) << "ASCII shows as itself";
        }
    }
    EXPECT_EQ(table.substr(0, 32), " @@v*&^.ooomf~~*><|!PS-|^v><L-^v");
    EXPECT_EQ(table.substr(128, 48), "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--//!<>")
        << "letters lose accents";
    // From here the pieces follow on without a gap: 176 to 178 shades, 179 to 218 box drawing, 219
    // to 223 blocks, then 224 to 255. A change to one glyph fails just the piece that holds it.
    EXPECT_EQ(table.substr(176, 3), ":%#") << "the shades, light to dark";
    EXPECT_EQ(table.substr(179, 40), "|++++++|+++++++++-++++++++-+++++++++++++") << "box drawing";
    EXPECT_EQ(table.substr(219, 5), "#####") << "the blocks";
    EXPECT_EQ(table.substr(224), "aBGpSsutFOOd8fen=+><()/~o..vn2* ");

    // The game's own glyphs stay apart: blob, club, trail, shade, wall.
    const std::string game{asciiGlyph(1), asciiGlyph(5), asciiGlyph(8), asciiGlyph(176), asciiGlyph(219)};
    // Equality with five different characters also proves that no two of these glyphs fall
    // together in the ASCII form.
    EXPECT_EQ(game, "@&o:#");
    // With a line-drawing set, the shades and blocks come from it where the terminal has them.
    const struct {
        // An empty result means the caller falls back to asciiGlyph(). The three shades share one
        // checkerboard, 'a', so they look alike from the set. Code 196, a box-drawing line, is not
        // taken from it even on a terminal that has one.
        std::uint8_t code;
        LineDrawing set;
        std::optional<char> glyph;
    } cases[] = {
        {176, XtermSet, 'a'},         {178, XtermSet, 'a'},           {219, XtermSet, std::nullopt},
        {219, ScreenSet, '0'},        {221, ScreenSet, '0'},          {177, ScreenSet, 'a'},
        {8, ScreenSet, std::nullopt}, {196, ScreenSet, std::nullopt}, {176, LineDrawing{}, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lineDrawingGlyph(cases[i].code, cases[i].set), cases[i].glyph) << "case " << i;
}

TEST(ScreenRenderer, LineDrawingIsSwitchedInForItsCellsAndOutAtTheEnd) {
    const TerminalLooks looks{ColourMode::Sixteen, Charset::Ascii, ScreenSet};
    ScreenRenderer renderer(looks);
    Grid cells = blankGrid();
    for (int column = 1; column <= 3; ++column)
        put(cells, 6, column, 219, 9);
    const std::string full = renderer.render(cells, Cursor{}, {40, 24});
    // The prepare string is followed at once by SI, so the terminal writes plain characters
    // whatever state it was in before.
    EXPECT_NE(full.find("\x1b(B\x1b)0\x0f"), std::string::npos) << "prepared and switched out first";
    // The literal is split because a \x escape takes in every hex digit that follows: written as
    // one, the zeros would become part of the SO byte.
    EXPECT_NE(full.find("\x0e"
                        "000"),
              std::string::npos);
    // Switching around each wall cell would show three SO bytes here; the run of three neighbours
    // shares one.
    EXPECT_EQ(std::count(full.begin(), full.end(), '\x0e'), 1) << "one switch in for the run";
    TestTerminal narrow({40, 24});
    narrow.write(full);
    EXPECT_TRUE(narrow.writesPlainCharacters()) << "switched out at the end";

    // A wall cell that changes colour: in, the block, out. A trail cell: plain.
    put(cells, 6, 2, 219, 12);
    // The order counts: move, colour, switch in, glyph, switch out. SO is sent again because each
    // render ends in the plain set, so nothing is left over from the one before.
    EXPECT_EQ(renderer.render(cells, Cursor{}, {40, 24}), "\x1b[6;2H\x1b[91m\x0e"
                                                          "0\x0f");
    put(cells, 10, 10, 8, 10);
    EXPECT_EQ(renderer.render(cells, Cursor{}, {40, 24}), "\x1b[10;10H\x1b[92mo");

    // Wide cells: both columns of a block from the set, the trail a plain character and a blank.
    ScreenRenderer wide(looks);
    // A new renderer knows nothing of the terminal and so draws everything, which suits a blank
    // TestTerminal of another size.
    TestTerminal terminal({80, 24});
    terminal.write(wide.render(cells, Cursor{}, {80, 24}));
    EXPECT_TRUE(showsGrid(terminal, cells, {80, 24}, looks));
    EXPECT_EQ(terminal.rowText(6), "000000");
    // Column 10 of the grid starts at terminal column 19 when cells are two wide, so 18 blanks
    // come before the trail.
    EXPECT_EQ(terminal.rowText(10), std::string(18, ' ') + "o");
}

TEST(ScreenRenderer, LineDrawingFromTerminfo) {
    // The string is a list of pairs: the name of a shape, then the byte to send for it. Shape a is
    // the checkerboard and 0 the solid block, so this list offers both while xtermAcsc, which has
    // no 0 pair, offers only the first.
    const std::string_view screenAcsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    const std::string_view xtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    // A set is usable when it can be switched in and out with plain escape bytes and offers at
    // least one of the two shapes. Both flags are expected false for an unusable set, even when
    // the list names the shape.
    const struct {
        std::string_view acsc, smacs, rmacs, enacs;
        bool usable, checkerboard, block;
    } cases[] = {
        {screenAcsc, "\x0e", "\x0f", "\x1b(B\x1b)0", true, true, true},
        {xtermAcsc, "\x1b(0", "\x1b(B", "", true, true, false},
        {"+\x10,\x11"
         "a\xb1"
         "0\xdb",
         "\x1b[11m", "\x1b[10m", "", false, false, false},            // mapped to PC codes
        {xtermAcsc, "\x1b(0$<2>", "\x1b(B", "", false, false, false}, // padding
        {xtermAcsc, "\x1b(0", "", "", false, false, false},           // no way out
        {xtermAcsc, "\x07\x1b(0", "\x1b(B", "", false, false, false}, // a bell
        {"qqxx", "\x1b(0", "\x1b(B", "", false, false, false},        // no shade, no block
        {"", "", "", "", false, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const LineDrawing set = lineDrawingOf(c.acsc, c.smacs, c.rmacs, c.enacs);
        EXPECT_EQ(set.usable(), c.usable) << "case " << i;
        EXPECT_EQ(set.checkerboard, c.checkerboard) << "case " << i;
        EXPECT_EQ(set.block, c.block) << "case " << i;
        // What prepare holds is left open for an unusable set.
        if (c.usable) {
            EXPECT_EQ(set.prepare, c.enacs) << "case " << i;
        }
    }
}

TEST(ScreenRenderer, CharsetOfTheLocale) {
    // Both common spellings of UTF-8 count, with or without the hyphen and in either case. Any
    // other name, an empty one included, leads to ASCII, as single-byte charsets would misread
    // multi-byte glyphs.
    const struct {
        const char* codeset;
        Charset charset;
    } cases[] = {
        {"UTF-8", Charset::Utf8},           {"utf8", Charset::Utf8},        {"UTF8", Charset::Utf8},
        {"ANSI_X3.4-1968", Charset::Ascii}, {"ISO-8859-1", Charset::Ascii}, {"ISO-8859-15", Charset::Ascii},
        {"KOI8-R", Charset::Ascii},         {"", Charset::Ascii},
    };
    for (const auto& c : cases)
        EXPECT_EQ(charsetOfCodeset(c.codeset), c.charset) << c.codeset;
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
    // Showing the cursor costs bytes once, although no cell has changed; asking for the same
    // visible cursor again costs none.
    const Cursor shown{5, 6, true};
    EXPECT_NE(renderer.render(cells, shown, size), "");
    EXPECT_EQ(renderer.render(cells, shown, size), "");
}

TEST(ScreenRenderer, OneCellChangeSendsAMoveAColourAndTheGlyph) {
    ScreenRenderer renderer(ColourMode::Sixteen);
    Grid cells = blankGrid();
    // The result is dropped on purpose: this render only fills the renderer's record, so the next
    // ones send differences. No TestTerminal is needed, as the bytes themselves are compared
    // below.
    renderer.render(cells, Cursor{}, {80, 25});

    // Cell 10 begins at terminal column (10 - 1) * 2 + 1 = 19. After the glyph and its blank the
    // cursor stands at column 21, exactly where cell 11 begins.
    put(cells, 5, 10, 'A', 14);
    // Only the foreground changes: the colour is sent as that alone.
    EXPECT_EQ(renderer.render(cells, Cursor{}, {80, 25}), "\x1b[5;19H\x1b[93mA ");
    // The next cell along, in the same colour: no move, no colour.
    put(cells, 5, 11, 8, 14);
    EXPECT_EQ(renderer.render(cells, Cursor{}, {80, 25}), "\xe2\x97\x98 ");
    // Back along the row, from column 23 to 17: a relative move is shorter than the absolute one.
    put(cells, 5, 9, 'C', 14);
    EXPECT_EQ(renderer.render(cells, Cursor{}, {80, 25}), "\x1b[6DC ");
    // Cell 9 covers columns 17 and 18, so the cursor is left at 19, right below cell 10 of row 4.
    // One line up is enough, and a distance of one is sent without its number.
    put(cells, 4, 10, 'D', 14);
    EXPECT_EQ(renderer.render(cells, Cursor{}, {80, 25}), "\x1b[AD ");
    // Narrow and centred: column 10 of a 60-column terminal is terminal column 20.
    ScreenRenderer narrow(ColourMode::Eight);
    narrow.render(cells, Cursor{}, {60, 24});
    // Colour 9 in eight-colour mode is bold plus 34. Both only add to what the terminal writes
    // with, so no reset is expected.
    put(cells, 5, 10, 'B', 9);
    EXPECT_EQ(narrow.render(cells, Cursor{}, {60, 24}), "\x1b[5;20H\x1b[1;34mB");
}

// A step of play: the head moves on one cell (in the trail's colour) and the score's last digit
// changes (in its own), step after step. With the cells of the terminal's present colour drawn
// first, each step changes the colour once, which keeps even 24-bit colours within the budget.
TEST(ScreenRenderer, AStepOfTheCreatureCostsAFewDozenBytes) {
    for (const TerminalLooks& looks : AllLooks) {
        SCOPED_TRACE(::testing::Message()
                     << "colours " << int(looks.colours) << ", charset " << int(looks.charset));
        ScreenRenderer renderer(looks);
        Grid cells = blankGrid();
        for (int column = 1; column <= 40; ++column) {
            put(cells, 6, column, 219, 9);
            put(cells, 22, column, 219, 9);
        }
        put(cells, 3, 30, '0', 14);
        put(cells, 10, 10, 8, 10);
        TestTerminal terminal({80, 24}, looks.charset);
        terminal.write(renderer.render(cells, Cursor{}, {80, 24}));
        size_t largest = 0;
        for (int step = 1; step <= 12; ++step) {
            put(cells, 10, 10 + step, 8, 10);
            put(cells, 3, 30, static_cast<std::uint8_t>('0' + step % 10), 14);
            const std::string bytes = renderer.render(cells, Cursor{}, {80, 24});
            terminal.write(bytes);
            // The first step after a redraw may find the terminal in a third colour and change it twice.
            if (step > 1) largest = std::max(largest, bytes.size());
        }
        EXPECT_TRUE(showsGrid(terminal, cells, {80, 24}, looks));
        EXPECT_LE(largest, 40u);
    }
}

TEST(ScreenRenderer, DirectColourSendsTheVgaPalette) {
    // Every colour as the palette has it (its values: console/palette_test.cpp).
    const auto exact = [](int colour) {
        const Rgb rgb = vgaRgb(colour);
        return std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" + std::to_string(rgb.blue);
    };
    for (int colour = 0; colour < 16; ++colour) {
        const auto ink = static_cast<std::uint8_t>(colour);
        const auto paper = static_cast<std::uint8_t>(colour % 8);
        EXPECT_EQ(sgrOf({ink, paper, false}, ColourMode::Direct),
                  "\x1b[0;38;2;" + exact(colour) + ";48;2;" + exact(colour % 8) + "m")
            << colour;
    }
    // The numbers are written out, so this part does not compare the palette with itself. A change
    // that only adds or replaces is sent alone; the last case has to end blink, which takes a
    // reset, and after that both colours must be sent again.
    const struct {
        Attribute from, to;
        std::string change;
    } cases[] = {
        {{7, 0, false}, {1, 0, false}, "\x1b[38;2;0;0;170m"},   // only the foreground: the black stays
        {{7, 0, false}, {6, 0, false}, "\x1b[38;2;170;85;0m"},  // brown
        {{1, 0, false}, {9, 0, false}, "\x1b[38;2;85;85;255m"}, // light blue
        {{7, 0, false}, {7, 1, false}, "\x1b[48;2;0;0;170m"},
        {{7, 0, false}, {15, 0, true}, "\x1b[38;2;255;255;255;5m"},
        {{15, 0, true}, {15, 0, false}, "\x1b[0;38;2;255;255;255;48;2;0;0;0m"}, // blink off: from scratch
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sgrChange(cases[i].from, cases[i].to, ColourMode::Direct), cases[i].change) << "case " << i;
    EXPECT_EQ(sgrOf({14, 0, false}, ColourMode::Direct), "\x1b[0;38;2;255;255;85;48;2;0;0;0m");

    // The background goes out before the clear because ED fills with the background in force. No
    // foreground is sent yet, as the cleared screen shows no ink.
    ScreenRenderer renderer(ColourMode::Direct);
    const std::string full = renderer.render(blankGrid(), Cursor{}, {80, 24});
    EXPECT_TRUE(full.starts_with("\x1b[0;48;2;0;0;0m\x1b[2J")) << "cleared in the exact black";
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
    // Grid column 8 has seven cells of two columns before it, after the margin: terminal column
    // 25.
    EXPECT_EQ(terminal.cursorColumn(), 10 + 7 * 2 + 1); // centred: 10 columns of margin

    terminal.write(renderer.render(cells, Cursor{12, 8, false}, {100, 30}));
    EXPECT_FALSE(terminal.cursorVisible());
    // Row 25 is not there on a 24-line terminal, so neither is a cursor on it.
    ScreenRenderer small(ColourMode::Sixteen);
    TestTerminal lines24({80, 24});
    lines24.write(small.render(cells, Cursor{25, 1, true}, {80, 24}));
    EXPECT_FALSE(lines24.cursorVisible());
}

// At 23 lines: rows 1-23 while row 24 is blank; rows 2-24 while it holds anything, such as the last
// line of a report that scrolled; row 25 never.
TEST(ScreenRenderer, TwentyThreeLinesFollowRowTwentyFour) {
    // Rows carry the letters A to Y, so the first and last lines name the rows in view: A to W is
    // rows 1 to 23. Row 24 is blanked next, which is the state each pass of the loop starts from.
    Grid cells = blankGrid();
    for (int row = 1; row <= 25; ++row)
        put(cells, row, 1, static_cast<std::uint8_t>('A' + row - 1));
    put(cells, 24, 1, ' ');
    // The same grid serves both sizes, so a pass has to hand back row 24 blank and on black; the
    // last edits in the loop do that. Neither size leaves a margin, hence grid column 1 is the
    // first character of a line.
    for (TerminalSize size : {TerminalSize{80, 23}, TerminalSize{40, 23}}) {
        SCOPED_TRACE(size.columns);
        const int column = size.columns == 80 ? 1 : 1;
        ScreenRenderer renderer(ColourMode::Sixteen);
        TestTerminal terminal(size);
        terminal.write(renderer.render(cells, Cursor{23, 2, true}, size));
        EXPECT_EQ(terminal.rowText(1)[static_cast<size_t>(column - 1)], 'A');
        EXPECT_EQ(terminal.rowText(23)[0], 'W');
        EXPECT_TRUE(terminal.cursorVisible());
        EXPECT_EQ(terminal.cursorRow(), 23);

        // Something reaches row 24: the view moves down a row, the cursor with it.
        put(cells, 24, 1, 'X');
        terminal.write(renderer.render(cells, Cursor{24, 2, true}, size));
        EXPECT_TRUE(showsGrid(terminal, cells, size));
        EXPECT_EQ(terminal.rowText(1)[0], 'B');
        EXPECT_EQ(terminal.rowText(23)[0], 'X');
        EXPECT_EQ(terminal.cursorRow(), 23);
        // The cursor on row 1 is out of view now.
        terminal.write(renderer.render(cells, Cursor{1, 2, true}, size));
        EXPECT_FALSE(terminal.cursorVisible());

        // A blank on a coloured background holds something too; a blank on black does not.
        put(cells, 24, 1, ' ');
        cells[static_cast<size_t>(cellIndex(24, 5))].attribute.background = 1;
        EXPECT_EQ(topRowFor(cells, size), 2);
        cells[static_cast<size_t>(cellIndex(24, 5))].attribute.background = 0;
        EXPECT_EQ(topRowFor(cells, size), 1);
        // The way back matters too: with row 24 blank again the view returns to row 1, and every
        // line has to show a different row than before.
        terminal.write(renderer.render(cells, Cursor{}, size));
        EXPECT_TRUE(showsGrid(terminal, cells, size));
        EXPECT_EQ(terminal.rowText(1)[0], 'A');
    }
    EXPECT_EQ(topRowFor(cells, {80, 24}), 1);
    put(cells, 24, 1, 'X');
    EXPECT_EQ(topRowFor(cells, {80, 24}), 1) << "24 lines show row 1 whatever row 24 holds";
    EXPECT_EQ(topRowFor(cells, {80, 23}), 2);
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

TEST(ScreenRenderer, AStatusLineGoesBelowTheGridWhereThereIsALineForIt) {
    Grid cells = blankGrid();
    put(cells, 25, 1, 'y');
    put(cells, 25, 40, 'z');
    struct Case {
        TerminalSize size;
        int room;   // characters of the status line; 0: no line for it
        int column; // where it begins: the grid's first column
    };
    const Case cases[] = {
        {{80, 26}, 80, 1}, {{120, 40}, 80, 21}, {{40, 26}, 40, 1}, {{79, 30}, 40, 20},
        {{80, 25}, 0, 0},  {{80, 24}, 0, 0},    {{39, 40}, 0, 0},
    };
    const std::string line =
        "REPLAY 1:02 / 2:13 Classic game 2 of 6 x2 paused key: Space and some more words";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows));
        EXPECT_EQ(ScreenRenderer::statusRoom(c.size), c.room);
        ScreenRenderer renderer(ColourMode::Sixteen);
        TestTerminal terminal(c.size);
        renderer.setStatus(line);
        terminal.write(renderer.render(cells, Cursor{}, c.size));
        if (c.room == 0) continue;
        EXPECT_TRUE(showsGrid(terminal, cells, c.size));
        const std::string shown = terminal.rowText(26);
        EXPECT_EQ(shown,
                  std::string(static_cast<size_t>(c.column - 1), ' ') + line.substr(0, size_t(c.room)));
        EXPECT_EQ(terminal.at(26, c.column).sgrForeground, 37);
        // A shorter line leaves nothing of the longer; the grid is not drawn again, nor is anything
        // sent for a line that did not change.
        renderer.setStatus("REPLAY\x1b[2J 0:01\x07");
        const std::string bytes = renderer.render(cells, Cursor{}, c.size);
        terminal.write(bytes);
        EXPECT_EQ(terminal.rowText(26),
                  std::string(static_cast<size_t>(c.column - 1), ' ') + "REPLAY?[2J 0:01?");
        EXPECT_LT(bytes.size(), size_t(c.room) + 20);
        renderer.setStatus("REPLAY\x1b[2J 0:01\x07");
        EXPECT_EQ(renderer.render(cells, Cursor{}, c.size), "");
        EXPECT_TRUE(showsGrid(terminal, cells, c.size));
        // A full redraw draws it again; taken away, the line is blank.
        renderer.invalidate();
        TestTerminal again(c.size);
        again.write(renderer.render(cells, Cursor{3, 3, true}, c.size));
        EXPECT_EQ(again.rowText(26),
                  std::string(static_cast<size_t>(c.column - 1), ' ') + "REPLAY?[2J 0:01?");
        EXPECT_EQ(testing::cursorDifference(again, cells, Cursor{3, 3, true}, c.size), "");
        renderer.setStatus("");
        again.write(renderer.render(cells, Cursor{3, 3, true}, c.size));
        EXPECT_EQ(again.rowText(26), "");
        EXPECT_EQ(testing::cursorDifference(again, cells, Cursor{3, 3, true}, c.size), "");
    }
}

TEST(ScreenRenderer, TooSmallShowsANoticeUntilItFits) {
    ScreenRenderer renderer(ColourMode::Sixteen);
    Grid cells = blankGrid();
    put(cells, 1, 1, 'Z');

    TestTerminal tiny({30, 10});
    // The visible cursor asked for here has no place in the notice and stays hidden.
    tiny.write(renderer.render(cells, Cursor{2, 2, true}, {30, 10}));
    EXPECT_FALSE(tiny.cursorVisible());
    // Joins the lines with one space each and skips empty ones, so the text can be compared
    // without fixing where the notice breaks. The last line adds a space too, hence the one at the
    // end of the expected text.
    std::string shown;
    for (int row = 1; row <= 10; ++row)
        shown += tiny.rowText(row) + (tiny.rowText(row).empty() ? "" : " ");
    EXPECT_EQ(shown, "Zigzo needs a terminal of at least 40 x 23; this one is 30 x 10. ");
    EXPECT_EQ(renderer.render(cells, Cursor{}, {30, 10}), "") << "the notice stays as it is";

    // Enough columns but one line too few: either dimension alone brings the notice. The renderer
    // is not told to forget anything; the new size by itself makes it draw in full, which the
    // blank terminal needs.
    TestTerminal shorter({79, 22});
    shorter.write(renderer.render(cells, Cursor{}, {79, 22}));
    EXPECT_EQ(shorter.rowText(1), "Zigzo needs a terminal of at least 40 x 23; this one is 79 x 22.");

    // A terminal too narrow even for the longest word still gets what fits.
    ScreenRenderer narrowest(ColourMode::Sixteen);
    // Words cannot be wrapped to three columns, so the first line is cut, and the notice may not
    // write or move beyond the two lines.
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
    const TerminalSize sizes[] = {{80, 25}, {80, 24}, {120, 40}, {40, 24},
                                  {79, 25}, {39, 30}, {80, 23},  {40, 23}};
    for (const TerminalLooks& looks : AllLooks) {
        ScreenRenderer renderer(looks);
        TerminalSize size = sizes[0];
        TestTerminal terminal(size, looks.charset);
        Grid cells = blankGrid();
        for (int round = 0; round < 300; ++round) {
            if (random() % 25 == 0) {
                size = sizes[random() % std::size(sizes)];
                terminal = TestTerminal(size, looks.charset); // a resize leaves the old content unknown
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
            if (random() % 10 == 0) // row 24 empties now and then, as after a clear
                for (int column = 1; column <= ScreenColumns; ++column)
                    cells[static_cast<size_t>(cellIndex(24, column))] = Cell{};
            const Cursor cursor{static_cast<int>(1 + random() % 25), static_cast<int>(1 + random() % 40),
                                random() % 3 == 0};
            terminal.write(renderer.render(cells, cursor, size));
            ASSERT_TRUE(showsGrid(terminal, cells, size, looks)) << "round " << round;
            ASSERT_EQ(testing::cursorDifference(terminal, cells, cursor, size), "") << "round " << round;
        }
    }
}

} // namespace
} // namespace zigzo
