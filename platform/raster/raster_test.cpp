/*
 * Holds the cell renderer against a second, pixel-by-pixel rendering, stored frame hashes and
 * hand-drawn glyphs, and the blink arithmetic against a search millisecond by millisecond. Small
 * builders fill grids through rows and columns that start at 1, and the cell pictures turn pixels
 * back into text that can be compared whole. Some tests keep one raster through many draws, since
 * what a draw repaints depends on the draws before it; their steps must stay in order.
 */
#include "platform/raster/raster.h"

#include "testing/fixture_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace zigzo::testing {
namespace {

Cell cell(std::uint8_t code, std::uint8_t foreground, std::uint8_t background = 0, bool blink = false) {
    return {code, {foreground, background, blink}};
}

void put(Grid& grid, int row, int column, Cell value) {
    grid[static_cast<size_t>(cellIndex(row, column))] = value;
}

// Writes whole cells, with background 0 and blink off, so attributes set earlier on those cells
// are lost. The text does not wrap: it has to fit in the columns left in its row.
void print(Grid& grid, int row, int column, std::string_view text, std::uint8_t foreground) {
    for (char c : text)
        put(grid, row, column++, cell(static_cast<std::uint8_t>(c), foreground));
}

// Packs the pixel as 0xRRGGBB, the form of the VgaPalette entries, so the two compare directly.
// The alpha check is an EXPECT because gtest's ASSERT macros need a function that returns void.
std::uint32_t rgbAt(const Raster& raster, int x, int y) {
    const std::uint8_t* p = raster.pixels() + (static_cast<size_t>(y) * raster.width() + x) * 4;
    EXPECT_EQ(p[3], 255) << "alpha at " << x << "," << y;
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// The 16 (or 18) x 16 pixels of one cell: '#' in colour `ink`, '.' in colour `paper`, '?' in any other.
std::string cellPicture(const Raster& raster, int row, int column, int ink, int paper) {
    // The text is 16 lines of 16 characters, or of 18 for 9 dots, each with a newline: 17 or 19
    // characters a line. Code that cuts or replaces scan lines in it counts on that.
    std::string text;
    const int cellWidth = cellPixelWidthOf(raster.cellWidth());
    for (int y = 0; y < CellPixelHeight; ++y) {
        for (int x = 0; x < cellWidth; ++x) {
            const std::uint32_t rgb =
                rgbAt(raster, (column - 1) * cellWidth + x, (row - 1) * CellPixelHeight + y);
            // Ink is tried first, so a cell with equal ink and paper would come out as all '#'.
            // Callers pass two different colours.
            text += rgb == VgaPalette[static_cast<size_t>(ink)]     ? '#'
                    : rgb == VgaPalette[static_cast<size_t>(paper)] ? '.'
                                                                    : '?';
        }
        text += '\n';
    }
    return text;
}

// A hand-drawn glyph with each pixel doubled, as the 40-column mode shows it.
std::string doubled(const std::array<std::string_view, 16>& rows) {
    // Eight characters become sixteen and a newline, the shape cellPicture gives for an 8-dot
    // cell, so the two strings can be compared as they are.
    std::string text;
    for (auto row : rows) {
        for (char c : row)
            text.append(2, c);
        text += '\n';
    }
    return text;
}

// The frame worked out pixel by pixel from the rules, to hold the raster's cell-by-cell drawing against.
// A 9-dot cell's last dot is its 8th again for codes C0h-DFh, else blank.
std::vector<std::uint8_t> referenceFrame(const Font& font, const Grid& grid, const Cursor& cursor,
                                         BlinkPhase phase, CellWidth cellWidth = CellWidth::EightDots) {
    // Works from each pixel back to its cell and reads the font through Font::pixel, so it shares
    // the palette and cellIndex with the raster but none of drawCell's shifting and copying.
    const int frameWidth = frameWidthOf(cellWidth), cellPixels = cellPixelWidthOf(cellWidth);
    std::vector<std::uint8_t> frame(static_cast<size_t>(frameWidth) * FrameHeight * 4);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            // These stay within 1..25 and 1..40, so a cursor outside the screen matches no pixel
            // and needs no check of its own.
            const int row = y / 16 + 1, column = x / cellPixels + 1;
            const Cell& c = grid[static_cast<size_t>(cellIndex(row, column))];
            // % and / go left to right: first the pixel within the cell, then the dot. In an
            // 18-pixel cell x = 16 and 17 give dot 8, the ninth; in a 16-pixel cell the highest is
            // 15 / 2 = 7.
            const int dot = x % cellPixels / 2;
            // The whole && chain belongs to the ninth dot: ?: binds more loosely, so dots 0 to 7
            // depend on the font alone.
            const bool lit = dot < 8 ? font.pixel(c.code, dot, y % 16)
                                     : c.code >= 0xC0 && c.code <= 0xDF && font.pixel(c.code, 7, y % 16);
            // The cursor is applied after this, so it shows on a blinking cell whose text is
            // hidden.
            bool ink = (!c.attribute.blink || phase.textShown) && lit;
            if (cursor.visible && phase.cursorShown && cursor.row == row && cursor.column == column &&
                (y % 16 == 13 || y % 16 == 14))
                ink = true;
            // Remainders by 16 and 8 equal the raster's masks & 15 and & 7 for unsigned values, so
            // numbers beyond the palette agree as well.
            const std::uint32_t rgb =
                VgaPalette[ink ? c.attribute.foreground % 16u : c.attribute.background % 8u];
            std::uint8_t* p = frame.data() + (static_cast<size_t>(y) * frameWidth + x) * 4;
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
            p[3] = 255;
        }
    }
    return frame;
}

// The 64-bit FNV-1a hash: each byte is mixed in by XOR before the multiplication, whose overflow
// wraps modulo 2^64, as unsigned arithmetic does. The order of the bytes counts.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3u;
    return hash;
}

// Screens like the game's: the title's shade rows, a walled field with blobs and a trail, the tables
// with a blinking line and the line editor's cursor.
Grid titleScreen() {
    Grid grid{};
    for (int column = 1; column <= ScreenColumns; ++column) {
        // column % 15 + 1 runs through 1..15 and leaves out 0, which would be black on black:
        // column 14 gets 15, column 15 gets 1, column 40 gets 11. The glyph tests work out the
        // same colours again.
        put(grid, 2, column, cell(176, static_cast<std::uint8_t>(column % 15 + 1)));
        put(grid, 4, column, cell(176, 14));
    }
    print(grid, 3, 18, "ZIGZO", 14);
    print(grid, 20, 6, "Press either C or L", 7);
    return grid;
}

// A closed wall of full blocks along rows 6 and 22 and columns 1 and 40. Other tests look up cells
// here by position: the blob at 8,5, the trail's start at 14,10, the wall's corner at 22,40 and
// the free cell at 10,10. Moving one means changing them too.
Grid fieldScreen() {
    Grid grid{};
    print(grid, 1, 2, "Score 42", 15);
    for (int column = 1; column <= ScreenColumns; ++column) {
        put(grid, 6, column, cell(219, 4));
        put(grid, 22, column, cell(219, 4));
    }
    for (int row = 6; row <= 22; ++row) {
        put(grid, row, 1, cell(219, 4));
        put(grid, row, 40, cell(219, 4));
    }
    for (auto [row, column] : {std::pair{8, 5}, {12, 30}, {19, 17}})
        put(grid, row, column, cell(1, 13));
    for (int column = 10; column <= 20; ++column)
        put(grid, 14, column, cell(8, 10));
    return grid;
}

// The blink is set after the text because print writes cells with blink off. "NEW ENTRY" has nine
// characters, the space among them, so columns 5 to 13 cover it exactly.
Grid tablesScreen() {
    Grid grid{};
    print(grid, 3, 5, "Levels", 11);
    print(grid, 5, 5, "ANN (2003)       1000", 7);
    print(grid, 7, 5, "NEW ENTRY", 12);
    for (int column = 5; column <= 13; ++column)
        grid[static_cast<size_t>(cellIndex(7, column))].attribute.blink = true;
    print(grid, 24, 1, "Your name: ", 15);
    put(grid, 24, 20, cell('X', 2, 1)); // a background too
    return grid;
}

TEST(Raster, WholeFramesMatchTheRulesPixelForPixel) {
    using enum CellWidth;
    // A default cursor is not shown, and a default phase shows both text and cursor, so the cases
    // with `none` and {} have nothing that blinks away.
    const Cursor none{};
    // "Your name: " fills columns 1 to 11 of row 24, so column 12 is the first cell after it.
    const Cursor editing{24, 12, true};
    const struct {
        const char* name;
        Grid grid;
        Cursor cursor;
        BlinkPhase phase;
        CellWidth cellWidth;
        std::uint64_t hash; // FNV-1a of the frame with the fixture font
    } cases[] = {
        {"blank", Grid{}, none, {}, EightDots, 0xf02755cd81466325},
        {"title", titleScreen(), none, {}, EightDots, 0xdce3ffd039b3e895},
        {"field", fieldScreen(), none, {}, EightDots, 0x86011637a4fe2cad},
        {"tables, all shown", tablesScreen(), editing, {true, true}, EightDots, 0x417fbbabdfa4b271},
        {"tables, all hidden", tablesScreen(), editing, {false, false}, EightDots, 0x207f7c57a3da7fc9},
        {"tables, text hidden, cursor shown",
         tablesScreen(),
         editing,
         {false, true},
         EightDots,
         0x456be485da484049},
        {"9 dots: title", titleScreen(), none, {}, NineDots, 0xec573a136d7c2d55},
        {"9 dots: field", fieldScreen(), none, {}, NineDots, 0xa3f5e23e4680c8ed},
        {"9 dots: tables, all shown", tablesScreen(), editing, {true, true}, NineDots, 0x36f944682836a141},
    };
    const Font font = fixtureFont();
    for (const auto& c : cases) {
        // A new raster for each case, so the first draw has to paint all the cells, even those of
        // the blank grid, which equal the looks a raster starts with.
        Raster raster(font, c.cellWidth);
        const int width = frameWidthOf(c.cellWidth);
        EXPECT_EQ(raster.width(), width);
        const PixelRect drawn = raster.draw(c.grid, c.cursor, c.phase);
        EXPECT_EQ(drawn, (PixelRect{0, 0, width, FrameHeight})) << c.name << ": the first draw draws all";
        ASSERT_EQ(raster.frame().size(), static_cast<size_t>(width) * FrameHeight * 4);
        // Compares every byte of the frame, alpha included, with the second rendering.
        EXPECT_TRUE(
            std::ranges::equal(raster.frame(), referenceFrame(font, c.grid, c.cursor, c.phase, c.cellWidth)))
            << c.name;
        // The stored hash catches what the comparison above cannot: a change in the palette or the
        // fixture font alters the raster and the reference alike, but not this number. On a
        // mismatch the message gives the new hash in hex.
        EXPECT_EQ(fnv1a(raster.frame()), c.hash) << c.name << std::hex << ": 0x" << fnv1a(raster.frame());
    }
}

// 16 lines of 16 `c`: a cell all in one colour.
std::string solid(char c) {
    std::string text;
    for (int y = 0; y < CellPixelHeight; ++y)
        text += std::string(CellPixelWidth, c) + '\n';
    return text;
}

// A cell all paper but for its scan lines 13 and 14: the cursor on a space, line 15 left clear as
// the VGA's own cursor leaves it.
const std::string Underline = solid('.').substr(0, 13 * 17) + std::string(16, '#') + "\n" +
                              std::string(16, '#') + "\n" + std::string(16, '.') + "\n";

TEST(Raster, ChosenCellsShowTheirGlyphsDoubledInTheirColours) {
    Raster raster(fixtureFont());
    // The empty braces are a hidden cursor and a phase with everything shown.
    raster.draw(fieldScreen(), {}, {});
    EXPECT_EQ(cellPicture(raster, 8, 5, 13, 0), doubled(FixtureBlob)) << "a blob";
    EXPECT_EQ(cellPicture(raster, 14, 10, 10, 0), doubled(FixtureTrail)) << "the trail";
    EXPECT_EQ(cellPicture(raster, 22, 40, 4, 0), solid('#')) << "a wall";
    EXPECT_EQ(cellPicture(raster, 10, 10, 7, 0), solid('.')) << "a free cell";

    // The same raster goes on from the field to the title, so these pictures also depend on
    // changed cells being repainted in full.
    raster.draw(titleScreen(), {}, {});
    // Columns 1, 14 and 40 have the foregrounds 2, 15 and 11: both ends of the row and the highest
    // colour.
    for (int column : {1, 14, 40})
        EXPECT_EQ(cellPicture(raster, 2, column, column % 15 + 1, 0), doubled(FixtureShade))
            << "shade at " << column;

    // The tables' blinking line and the line editor's cursor in the four phases.
    Raster steady(fixtureFont());
    Grid still = tablesScreen();
    // The blinking N is replaced by a steady one in the same colour, so the picture taken from it
    // owes nothing to the phase handling under test.
    put(still, 7, 5, cell('N', 12));
    steady.draw(still, {}, {});
    const std::string glyphN = cellPicture(steady, 7, 5, 12, 0);
    // Were the font's N blank, shown and hidden text would look the same and the loop below would
    // prove nothing, so the test stops here.
    ASSERT_NE(glyphN, solid('.'));
    for (BlinkPhase phase : {BlinkPhase{true, true}, {true, false}, {false, true}, {false, false}}) {
        // One raster goes through all four phases, so each picture is the result of repainting
        // over the phase before.
        raster.draw(tablesScreen(), {24, 12, true}, phase);
        const std::string name = std::string("text ") + (phase.textShown ? "shown" : "hidden") + ", cursor " +
                                 (phase.cursorShown ? "shown" : "hidden");
        EXPECT_EQ(cellPicture(raster, 7, 5, 12, 0), phase.textShown ? glyphN : solid('.')) << name;
        // Nothing was written at 24,12, so the underline takes a default cell's foreground, which
        // is colour 7.
        EXPECT_EQ(cellPicture(raster, 24, 12, 7, 0), phase.cursorShown ? Underline : solid('.')) << name;
    }

    // The cursor over a glyph underlines it in the glyph's colour, on a blinking cell too.
    Grid grid{};
    put(grid, 10, 20, cell(1, 13, 0, true));
    raster.draw(grid, {10, 20, true}, {false, true});
    EXPECT_EQ(cellPicture(raster, 10, 20, 13, 0), Underline);
    raster.draw(grid, {10, 20, true}, {true, true});
    std::string underlined = doubled(FixtureBlob);
    underlined.replace(13 * 17, 34, Underline.substr(13 * 17, 34));
    EXPECT_EQ(cellPicture(raster, 10, 20, 13, 0), underlined);
}

// A hand-drawn glyph in a 9-dot cell, each dot doubled: the 9th dot repeats the 8th or is blank.
std::string nineDots(const std::array<std::string_view, 16>& rows, bool lineDrawing) {
    // Each line is 18 characters and a newline. row[7] is the eighth dot, so every row of the
    // drawing must have eight characters.
    std::string text;
    for (auto row : rows) {
        for (char c : row)
            text.append(2, c);
        text.append(2, lineDrawing ? row[7] : '.');
        text += '\n';
    }
    return text;
}

TEST(Raster, NineDotCellsCarryOnlyTheLineDrawingCodesIntoTheirNinthDot) {
    Raster raster(fixtureFont(), CellWidth::NineDots);
    raster.draw(fieldScreen(), {}, {});
    // Built here because solid() makes lines of 16 characters, and a 9-dot cell needs 18.
    std::string wall;
    for (int y = 0; y < CellPixelHeight; ++y)
        wall += std::string(18, '#') + "\n";
    EXPECT_EQ(cellPicture(raster, 22, 40, 4, 0), wall) << "a wall (DBh) joins the next cell";
    EXPECT_EQ(cellPicture(raster, 14, 10, 10, 0), nineDots(FixtureTrail, false)) << "the trail keeps a seam";
    EXPECT_EQ(cellPicture(raster, 8, 5, 13, 0), nineDots(FixtureBlob, false)) << "a blob";
    raster.draw(titleScreen(), {}, {});
    // Column 14 has foreground 14 % 15 + 1 = 15. The shade's code, B0h, lies below the
    // line-drawing range, so its ninth dot stays blank although its pattern is dotted.
    EXPECT_EQ(cellPicture(raster, 2, 14, 14 % 15 + 1, 0), nineDots(FixtureShade, false))
        << "the banner's shade";

    // At the edges of the range: the 9th dot of every row, against the 8th, for codes around C0h-DFh.
    const Font font = fixtureFont();
    // BFh and E0h lie just outside the range and C0h and DFh just inside, so a bound that is off
    // by one fails here. 08h, B0h and DBh are the trail, the shade and the wall.
    for (int code : {0x08, 0xB0, 0xBF, 0xC0, 0xC4, 0xDB, 0xDF, 0xE0, 0xFF}) {
        Grid grid{};
        put(grid, 1, 1, cell(static_cast<std::uint8_t>(code), 15));
        raster.draw(grid, {}, {});
        const bool copies = code >= 0xC0 && code <= 0xDF;
        for (int y = 0; y < CellPixelHeight; ++y) {
            // A copied dot that is unset in the glyph is background too, so a line-drawing code
            // expects white only on rows whose eighth dot is set.
            const std::uint32_t expected = copies && font.pixel(code, 7, y) ? VgaPalette[15] : VgaPalette[0];
            // The ninth dot covers frame pixels 16 and 17 of the first cell; both are read, since
            // each dot is written twice.
            EXPECT_EQ(rgbAt(raster, 16, y), expected)
                << std::hex << "code " << code << std::dec << ", line " << y;
            EXPECT_EQ(rgbAt(raster, 17, y), expected)
                << std::hex << "code " << code << std::dec << ", line " << y;
        }
    }

    // The cursor covers all nine dots; the frame changes size with the cell width and is drawn anew.
    Grid grid{};
    raster.draw(grid, {1, 1, true}, {true, true});
    // The last argument carries the drawn '#' into the ninth dot. It says nothing about the cell's
    // code: the underline fills all nine dots whatever the glyph.
    EXPECT_EQ(cellPicture(raster, 1, 1, 7, 0),
              nineDots({"........", "........", "........", "........", "........", "........", "........",
                        "........", "........", "........", "........", "........", "........", "########",
                        "########", "........"},
                       true));
    // The grid, cursor and phase stay as they were in the last draw, so a full box below can come
    // only from the change of width.
    raster.setCellWidth(CellWidth::EightDots);
    EXPECT_EQ(raster.width(), FrameWidth);
    EXPECT_EQ(raster.frame().size(), static_cast<size_t>(FrameWidth) * FrameHeight * 4);
    EXPECT_EQ(raster.draw(grid, {1, 1, true}, {true, true}), (PixelRect{0, 0, FrameWidth, FrameHeight}));
    EXPECT_EQ(cellPicture(raster, 1, 1, 7, 0), Underline);
}

TEST(Raster, TheSixteenColoursAreTheVgaPalette) {
    // The PC's colours as the VGA shows them (their values: console/palette_test.cpp).
    const std::uint32_t* expected = VgaPalette.data();
    Grid grid{};
    for (int colour = 0; colour < 16; ++colour) {
        // Four cells a row: a full block shows the foreground alone and a space the background
        // alone, first with numbers in range, then with larger ones.
        put(grid, colour + 1, 1, cell(219, static_cast<std::uint8_t>(colour), 0));
        put(grid, colour + 1, 2, cell(' ', 15, static_cast<std::uint8_t>(colour % 8)));
        // Numbers beyond the palette use its bits, as the PC's attribute byte does, and stay inside it.
        put(grid, colour + 1, 3, cell(219, static_cast<std::uint8_t>(colour + 16 * (colour + 1)), 0));
        // For colour 9 this is 1 + 8 * 10 = 81, whose low three bits are 1 again; the foreground
        // beside it is 9 + 16 * 10 = 169, whose low four bits are 9.
        put(grid, colour + 1, 4, cell(' ', 15, static_cast<std::uint8_t>(colour % 8 + 8 * (colour + 1))));
    }
    Raster raster(fixtureFont());
    raster.draw(grid, {}, {});
    for (int colour = 0; colour < 16; ++colour) {
        const int y = colour * 16 + 5;
        EXPECT_EQ(rgbAt(raster, 3, y), expected[colour]) << "foreground " << colour;
        EXPECT_EQ(rgbAt(raster, 16 + 9, y), expected[colour % 8]) << "background " << colour % 8;
        EXPECT_EQ(rgbAt(raster, 32 + 3, y), expected[colour]) << "foreground " << colour + 16 * (colour + 1);
        EXPECT_EQ(rgbAt(raster, 48 + 9, y), expected[colour % 8])
            << "background beyond 7, row " << colour + 1;
    }
}

TEST(Raster, DrawsOnlyWhatChangedAndReturnsItsBox) {
    // Turns a cell, counted from 1, and a size in cells into frame pixels. The factor 16 holds for
    // 8-dot cells, which the raster here uses.
    auto box = [](int row, int column, int rows = 1, int columns = 1) {
        return PixelRect{(column - 1) * 16, (row - 1) * 16, columns * 16, rows * 16};
    };
    const PixelRect all{0, 0, FrameWidth, FrameHeight};
    Grid grid = fieldScreen();
    Cursor cursor{};
    BlinkPhase phase{};
    Raster raster(fixtureFont());
    ASSERT_EQ(raster.draw(grid, cursor, phase), all);
    // Each step changes the shared grid, cursor, phase or raster through references and starts
    // from what the steps before it left. A box depends on that history, so a step cannot be moved
    // or dropped alone. The box follows looks, not pixels: setting blink on a shown cell repaints
    // it although it looks the same.
    const struct {
        const char* name;
        std::function<void()> change;
        PixelRect expected;
    } steps[] = {
        {"nothing", [] {}, {}},
        {"one glyph", [&] { put(grid, 8, 5, cell(8, 10)); }, box(8, 5)},
        {"a colour alone", [&] { grid[0].attribute.foreground = 3; }, box(1, 1)},
        {"a background alone", [&] { grid[0].attribute.background = 1; }, box(1, 1)},
        {"two corners",
         [&] {
             // Two cells in opposite corners: the box is one rectangle around both, so it is the
             // whole frame.
             put(grid, 1, 40, cell('a', 7));
             put(grid, 25, 1, cell('b', 7));
         },
         all},
        {"a run in one row", [&] { print(grid, 3, 5, "abc", 7); }, box(3, 5, 1, 3)},
        {"two rows, two columns",
         [&] {
             // The cells 3,9 and 4,8 lie on a diagonal, so the box starts at 3,8, a cell that did
             // not itself change, and is two by two.
             put(grid, 3, 9, cell('x', 7));
             put(grid, 4, 8, cell('y', 7));
         },
         box(3, 8, 2, 2)},
        {"the same cell written again", [&] { put(grid, 3, 9, cell('x', 7)); }, {}},
        {"a phase flip and nothing blinks",
         [&] {
             // No cell blinks yet and the cursor is hidden, so the flipped phase gives each cell
             // the look it already has.
             phase = {false, false};
         },
         {}},
        {"a phase flip back",
         [&] {
             phase = {true, true};
         },
         {}},
        {"blink set while shown", [&] { grid[cellIndex(3, 5)].attribute.blink = true; }, box(3, 5)},
        {"its text hidden", [&] { phase.textShown = false; }, box(3, 5)},
        {"its text shown", [&] { phase.textShown = true; }, box(3, 5)},
        {"the cursor shown",
         [&] {
             // The cursor stands on an empty cell; showing it changes the look of that cell alone.
             cursor = {24, 12, true};
         },
         box(24, 12)},
        {"the cursor moved", [&] { cursor.column = 13; }, box(24, 12, 1, 2)},
        {"the cursor blinks off", [&] { phase.cursorShown = false; }, box(24, 13)},
        {"the cursor hidden while off", [&] { cursor.visible = false; }, {}},
        {"the cursor blinks on while hidden", [&] { phase.cursorShown = true; }, {}},
        {"the cursor beyond the screen",
         [&] {
             // Row 26 and column 41 are each one past the edge. The cursor was hidden before, so
             // there is no old underline to take away either.
             cursor = {26, 41, true};
         },
         {}},
        {"the cursor back",
         [&] {
             cursor = {1, 1, true};
         },
         box(1, 1)},
        {"the cursor jumps",
         [&] {
             // A move repaints the cell left behind as well as the new one, here 1,1 and 25,40, so
             // the box spans the frame.
             cursor = {25, 40, true};
         },
         all},
        {"invalidated", [&] { raster.invalidate(); }, all},
        {"nothing after that", [] {}, {}},
    };
    for (const auto& step : steps) {
        step.change();
        const PixelRect drawn = raster.draw(grid, cursor, phase);
        EXPECT_EQ(drawn, step.expected) << step.name;
        // The cells listed as redrawn are in order, and the box is theirs.
        const std::vector<int>& cells = raster.redrawnCells();
        EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end())) << step.name;
        PixelRect listed{};
        // front() and back() need a list that is not empty; with nothing redrawn, `listed` stays
        // the empty box that draw returns.
        if (!cells.empty()) {
            // Indices in rising order give the top and bottom rows from the ends of the list, but
            // the outer columns can be anywhere in it: for 1,40 and 25,1 the first entry is the
            // rightmost. So they are searched for by column.
            const auto [low, high] = std::minmax_element(cells.begin(), cells.end(), [](int a, int b) {
                return a % ScreenColumns < b % ScreenColumns;
            });
            listed = {*low % ScreenColumns * 16, cells.front() / ScreenColumns * 16,
                      (*high % ScreenColumns - *low % ScreenColumns + 1) * 16,
                      (cells.back() / ScreenColumns - cells.front() / ScreenColumns + 1) * 16};
        }
        EXPECT_EQ(listed, drawn) << step.name;
    }
    // These two cells already hold 'a' and 'b' from an earlier step, so other letters are needed
    // for them to be redrawn.
    put(grid, 1, 40, cell('c', 7));
    put(grid, 25, 1, cell('d', 7));
    raster.draw(grid, cursor, phase);
    EXPECT_EQ(raster.redrawnCells(), (std::vector<int>{cellIndex(1, 40), cellIndex(25, 1)}))
        << "two corners are two cells, not the whole box";
}

TEST(Raster, AnySequenceOfChangesLeavesTheFrameOfAFreshDrawAndTouchesNothingOutsideTheBox) {
    for (const CellWidth cellWidth : {CellWidth::EightDots, CellWidth::NineDots}) {
        SCOPED_TRACE(cellWidth == CellWidth::NineDots ? "9 dots" : "8 dots");
        // The fixed seed repeats the same run, so a step that fails can be reached again.
        std::mt19937 random(20030305);
        // Gives 0 to n - 1; n must be above 0.
        auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const Font font = fixtureFont();
        const size_t rowBytes = static_cast<size_t>(frameWidthOf(cellWidth)) * 4;
        Raster raster(font, cellWidth);
        Grid grid = tablesScreen();
        Cursor cursor{};
        BlinkPhase phase{};
        raster.draw(grid, cursor, phase);
        for (int step = 0; step < 300; ++step) {
            // Changes none to three cells, the same one possibly twice, with about one in five
            // blinking.
            for (int n = below(4); n > 0; --n)
                grid[static_cast<size_t>(below(ScreenRows * ScreenColumns))] =
                    cell(static_cast<std::uint8_t>(below(256)), static_cast<std::uint8_t>(below(16)),
                         static_cast<std::uint8_t>(below(8)), below(5) == 0);
            // Rows 0 to 26 and columns 0 to 41 reach one past the screen on every side, so
            // off-screen cursors come up as well.
            if (below(4) == 0) cursor = {below(27), below(42), below(3) != 0};
            if (below(3) == 0) phase = {below(2) == 0, below(2) == 0};
            // A copy, because frame() is a view of the raster's own buffer, which the next draw
            // overwrites.
            const std::vector<std::uint8_t> before(raster.frame().begin(), raster.frame().end());
            const PixelRect box = raster.draw(grid, cursor, phase);
            // A new raster has no earlier looks to rely on and paints all cells. Equal frames mean
            // the long-lived raster skipped no cell that needed painting.
            Raster fresh(font, cellWidth);
            fresh.draw(grid, cursor, phase);
            ASSERT_TRUE(std::ranges::equal(raster.frame(), fresh.frame())) << "step " << step;
            // Outside the box every row keeps its old pixels.
            for (int y = 0; y < FrameHeight; ++y) {
                const size_t rowStart = static_cast<size_t>(y) * rowBytes;
                const bool crossed = y >= box.y && y < box.y + box.height;
                // In a row the box does not cross, both bounds are the full row, so the first
                // comparison takes all of it and the second has length 0. An empty box has height
                // 0, so then every row is compared in full.
                const size_t left = crossed ? static_cast<size_t>(box.x) * 4 : rowBytes;
                const size_t right = crossed ? static_cast<size_t>(box.x + box.width) * 4 : rowBytes;
                ASSERT_EQ(std::memcmp(before.data() + rowStart, raster.pixels() + rowStart, left), 0)
                    << "step " << step << ": row " << y << " changed left of the box";
                ASSERT_EQ(std::memcmp(before.data() + rowStart + right, raster.pixels() + rowStart + right,
                                      rowBytes - right),
                          0)
                    << "step " << step << ": row " << y << " changed right of the box";
            }
        }
        // The comparisons in the loop show that repainting in part and in full agree; this one
        // shows, for the last state, that what they agree on follows the rules.
        EXPECT_TRUE(std::ranges::equal(raster.frame(), referenceFrame(font, grid, cursor, phase, cellWidth)));
    }
}

TEST(Raster, AWaitWakesAtBlinkEdgesOnlyForABlinkingCellOrAShownCursor) {
    Grid blinking{};
    // Index 517 counts from 0: 12 * 40 + 37, which is row 13, column 38. The cell keeps its
    // default code, as the blink attribute alone decides.
    blinking[517].attribute.blink = true;
    const struct {
        const char* name;
        Grid grid;
        Cursor cursor;
        bool expected;
    } cases[] = {
        {"blank", Grid{}, {}, false},
        {"a field", fieldScreen(), {}, false},
        {"a blinking cell", blinking, {}, true},
        {"the cursor", Grid{}, {25, 40, true}, true},
        {"the cursor hidden", Grid{}, {25, 40, false}, false},
        {"the cursor beyond the screen", Grid{}, {0, 1, true}, false},
    };
    // At 100 the next edge is at 115, so 15 ms are left. At 115 that edge has just come and the
    // next is at 229, which leaves 114: a backend woken on an edge is never told to wait 0.
    for (const auto& c : cases) {
        // The edges come at 114.15 ms (frame 8) and 228.29 ms (frame 16).
        EXPECT_EQ(msToBlinkEdge(c.grid, c.cursor, 100),
                  c.expected ? std::optional<std::int64_t>(15) : std::nullopt)
            << c.name;
        EXPECT_EQ(msToBlinkEdge(c.grid, c.cursor, 115),
                  c.expected ? std::optional<std::int64_t>(114) : std::nullopt)
            << c.name;
    }
}

TEST(Raster, RefusesAFontTheCellsCannotShow) {
    // parsePsf has to accept this font, as its call stands outside EXPECT_THROW; the refusal is
    // the raster's own, because of the height.
    Font tall = parsePsf(psf1Bytes(0, 14));
    EXPECT_THROW(Raster{tall}, FontError);
    Font cutShort = fixtureFont();
    // Width and height still say 8 x 16, so the count of glyph bytes, 100 instead of 4096, is all
    // that gives this font away.
    cutShort.rows.resize(100);
    EXPECT_THROW(Raster{cutShort}, FontError);
}

TEST(Blink, PhasesFollowTheVgaFrames) {
    // 70.086 frames a second: frame 8 begins at 114.15 ms, frame 16 at 228.29 ms, frame 32 at 456.58 ms.
    const struct {
        std::int64_t ms;
        BlinkPhase phase;
    } cases[] = {
        {0, {true, true}},       {114, {true, true}},  {115, {true, false}},   {228, {true, false}},
        {229, {false, true}},    {342, {false, true}}, {343, {false, false}},  {456, {false, false}},
        {457, {true, true}},     {-1, {false, false}}, {-114, {false, false}}, {-115, {false, true}},
        {1000000, {true, true}}, // frame 70086: 70086 mod 32 = 6
    };
    // The negative times need division that rounds down: -1 ms is frame -1, which is 31 of 32 and
    // 15 of 16, both hidden. Rounded toward zero it would be frame 0, with both shown.
    for (const auto& c : cases)
        EXPECT_EQ(blinkPhaseAt(c.ms), c.phase) << c.ms << " ms";

    // In 1000 s the cursor flips at every 8th of 70086 frames, the text at every 16th.
    int cursorFlips = 0, textFlips = 0;
    BlinkPhase last = blinkPhaseAt(0);
    // A frame lasts over 14 ms, so steps of 1 ms cannot jump over a phase. Comparing neighbours
    // counts each flip once.
    for (std::int64_t ms = 1; ms < 1000000; ++ms) {
        const BlinkPhase now = blinkPhaseAt(ms);
        cursorFlips += now.cursorShown != last.cursorShown;
        textFlips += now.textShown != last.textShown;
        last = now;
    }
    // The last edge is frame 70080, reached before the loop ends: 70080 / 8 = 8760 cursor flips
    // and 70080 / 16 = 4380 text flips, the same as the whole-number quotients of 70086.
    EXPECT_EQ(cursorFlips, 70086 / 8);
    EXPECT_EQ(textFlips, 70086 / 16);
}

TEST(Blink, TheNextEdgeIsTheFirstMillisecondWhoseFrameFlipsAPhase) {
    std::int64_t edge = 0;
    for (std::int64_t ms = -1000; ms < 3000; ++ms) {
        // Looks for the first later millisecond whose phase differs from the one before it, using
        // blinkPhaseAt alone. The cursor flips about every 114 ms, so the search ends soon.
        // Starting at -1000 takes in times before the clock's start.
        std::int64_t flip = ms + 1;
        while (blinkPhaseAt(flip) == blinkPhaseAt(flip - 1))
            ++flip;
        ASSERT_EQ(nextBlinkEdgeMs(ms), flip) << ms << " ms";
        // Many `ms` share one edge, so the gap is checked when the edge changes. The first edge
        // found has none before it and is only stored.
        if (ms >= 0 && flip != edge) {
            if (edge > 0) {
                // Eight frames last 114.15 ms, and edges are rounded up to whole milliseconds, so
                // neighbours lie 114 or 115 apart.
                EXPECT_TRUE(flip - edge == 114 || flip - edge == 115) << flip;
            }
            edge = flip;
        }
    }
    const std::int64_t day = 86400000; // far from the start the edges stay exact
    // 365 days are exactly 31536 * 70086 = 2210232096 frames, a multiple of 8. That moment is an
    // edge itself, and the next comes 8 frames or 114.15 ms later, rounded up to 115.
    EXPECT_EQ(nextBlinkEdgeMs(365 * day), 365 * day + 115);
}

} // namespace
} // namespace zigzo::testing
