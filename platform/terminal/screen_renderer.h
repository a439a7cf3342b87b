#pragma once
// Turns the console's grid into the bytes that make a terminal show it. Pure: it only builds
// strings, so every byte it would send can be checked without a terminal.
//
// Layout: a terminal of 80 columns or more shows each cell two columns wide (a glyph and a blank;
// the block and shade glyphs fill both columns so walls stay solid), 40 to 79 columns one column
// per cell; either way centred horizontally, row 1 on the top line. Rows 1-24 need 24 lines; row 25
// is shown where the terminal has a 25th line. A terminal of 23 lines shows rows 1-23, or rows 2-24
// while row 24 holds anything (only scrolled text reaches it), so what was printed last is in view.
// A smaller terminal gets a short notice instead.
//
// Output: ECMA-48 / xterm sequences only: CUP (ESC [ row ; col H) and CUU, CUD, CUF, CUB
// (ESC [ n A / B / C / D) to move, SGR (ESC [ ... m) for colours, ED (ESC [ 2 J) to clear, DECTCEM
// (ESC [ ? 25 h / l) to show or hide the cursor, and in the ASCII form the terminal's own switches
// of the DEC line-drawing set. Glyphs go out as UTF-8 of
// their code page 437 form, or as the nearest ASCII character; no byte of the grid is ever sent as
// it stands, so no cell can move the cursor or change a colour.

#include "console/cells.h"
#include "platform/terminal/terminal_caps.h" // the terminal's looks

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {

struct TerminalSize {
    int columns = 80;
    int rows = 24;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

enum class Layout { TooSmall, Narrow, Wide };

inline constexpr int MinimumColumns = ScreenColumns;  // 40
inline constexpr int MinimumRows = PrintAreaRows - 1; // 23: rows 1-23 or 2-24 (row 25 is never written)
inline constexpr int WideColumns = 2 * ScreenColumns; // 80

// Sent once when the terminal is taken over: alternate screen on (ESC [ ? 1049 h), cursor hidden
// (ESC [ ? 25 l), automatic wrap off (ESC [ ? 7 l) so the last cell of a line never scrolls.
inline constexpr std::string_view EnterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Sent when it is given back: colours reset (ESC [ 0 m), wrap on (ESC [ ? 7 h), cursor shown
// (ESC [ ? 25 h), alternate screen off (ESC [ ? 1049 l), which brings back what was there before.
inline constexpr std::string_view LeaveSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

Layout layoutFor(TerminalSize size);

// The row of the grid shown on the terminal's first line: 1, or 2 on a terminal of fewer than 24
// lines while row 24 holds anything but blanks on black.
int topRowFor(const Grid& cells, TerminalSize size);

// The ANSI colour number (0-7) of a PC colour's hue: the PC counts blue 1, green 2, red 4, ANSI red
// 1, green 2, blue 4. The bright bit (8) is dropped.
int ansiHue(int pcColour);

// The SGR sequence that selects this attribute from scratch (it starts with a reset, so no bold or
// blink is left over): foreground, background (always rendered), blink as SGR 5.
std::string sgrOf(Attribute attribute, ColourMode mode);

// The SGR sequence that takes a terminal writing with `from` to `to`: only what differs, or the full
// form of sgrOf where something must be switched off (blink; bold in eight-colour mode).
std::string sgrChange(Attribute from, Attribute to, ColourMode mode);

// The UTF-8 bytes that show a code page 437 code in one terminal column, or in two.
// Codes 0 and 255 are blank.
const std::string& narrowGlyph(std::uint8_t code);
const std::string& wideGlyph(std::uint8_t code);

// The printable ASCII character nearest to a code page 437 glyph: letters, digits and punctuation as
// themselves, accented letters without their accents, box drawing as + - |, blocks as #, shades as
// : % #, the blob @ and the trail o (the whole table is in platform/terminal/README.md).
char asciiGlyph(std::uint8_t code);
// The character of the DEC line-drawing set that shows this code, where the terminal has one: the
// shades as its checkerboard, the blocks as its solid block. Nothing for every other code.
std::optional<char> lineDrawingGlyph(std::uint8_t code, const LineDrawing& set);

// The notice shown by a terminal too small for the screen.
std::string tooSmallNotice(TerminalSize size);

class ScreenRenderer {
  public:
    explicit ScreenRenderer(ColourMode mode) : ScreenRenderer(TerminalLooks{mode, Charset::Utf8, {}}) {}
    explicit ScreenRenderer(const TerminalLooks& looks);

    // The bytes that bring the terminal from what it shows (the previous render) to these cells
    // and this cursor at this size: only the changed cells, a move only where the next changed cell
    // is not where the terminal's cursor already stands, an SGR only where the attribute changes.
    // Empty when nothing changed. A new size or layout redraws everything.
    std::string render(const Grid& cells, const Cursor& cursor, TerminalSize size);

    // Forget what the terminal shows (it was cleared, resized or given back for a while): the next
    // render redraws everything.
    void invalidate();

    // A status line below the grid (a replay's), drawn by the renders from now on on the line under
    // row 25 where the terminal has one, in the grid's width: statusRoom() characters, 0 where there
    // is no such line. Only printable ASCII goes out; the rest shows as '?'.
    void setStatus(std::string_view line);
    static int statusRoom(TerminalSize size);

    ColourMode mode() const { return looks_.colours; }
    const TerminalLooks& looks() const { return looks_; }

  private:
    enum class Shown { Unknown, Notice, Cells };
    struct Glyph {
        std::string_view bytes;
        bool lineDrawing;
    };
    // Where the grid's cells go on the terminal at this render.
    struct Frame {
        TerminalSize size;
        int top;       // the grid row on the first line
        int cellWidth; // 1 or 2 columns
        int lineOf(int row) const { return row - top + 1; }
        int columnOf(int column) const {
            return (size.columns - ScreenColumns * cellWidth) / 2 + (column - 1) * cellWidth + 1;
        }
    };
    // What the terminal writes with and where its cursor stands.
    struct Pen {
        std::optional<Attribute> attribute;
        int row;
        int column;
        bool lineDrawing;
    };

    void moveTo(std::string& out, int row, int column);
    void drawCell(std::string& out, const Cell& cell, int index, const Frame& frame);
    void drawCells(std::string& out, const Grid& cells, const std::vector<int>& changed, const Frame& frame);
    Glyph glyphOf(std::uint8_t code, int cellWidth) const;
    void switchLineDrawing(std::string& out, bool on);

    TerminalLooks looks_;
    std::array<std::string, 256> asciiNarrow_; // the ASCII form's glyphs, when it is in use
    std::array<std::string, 256> asciiWide_;
    std::array<bool, 256> inLineDrawing_{};
    void drawStatus(std::string& out, const Frame& frame);

    bool lineDrawingOn_ = false; // within a render; every render ends with the set switched out
    std::string status_;
    bool statusDrawn_ = true; // the terminal shows status_ (or has no line for it)
    Shown shown_ = Shown::Unknown;
    TerminalSize size_{};
    int top_ = 1; // the grid row on the terminal's first line
    Grid last_{};
    std::optional<Attribute> attribute_; // what the terminal writes with; nothing when unknown
    int cursorRow_ = 0;                  // where the terminal's cursor stands; 0 when unknown
    int cursorColumn_ = 0;
    std::optional<bool> cursorShown_;
};

} // namespace zigzo
