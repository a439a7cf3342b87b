#pragma once
// Turns the console's grid into the bytes that make a terminal show it. Pure: it only builds
// strings, so every byte it would send can be checked without a terminal.
//
// Layout: a terminal of 80 columns or more shows each cell two columns wide (a glyph and a blank;
// the block and shade glyphs fill both columns so walls stay solid), 40 to 79 columns one column
// per cell; either way centred horizontally, row 1 on the top line. Rows 1-24 need 24 lines; row 25
// is shown where the terminal has a 25th line. A smaller terminal gets a short notice instead.
//
// Output: ECMA-48 / xterm sequences only: CUP (ESC [ row ; col H) to move, SGR (ESC [ ... m) for
// colours, ED (ESC [ 2 J) to clear, DECTCEM (ESC [ ? 25 h / l) to show or hide the cursor. Glyphs go
// out as UTF-8 of their code page 437 form; no byte of the grid is ever sent as it stands, so no
// cell can move the cursor or change a colour.

#include "console/cells.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zigzo {

enum class ColourMode {
    Eight,   // bright foregrounds as bold + the normal colour (ESC [ 1 ; 3x m)
    Sixteen, // bright foregrounds as aixterm colours (ESC [ 9x m)
};

struct TerminalSize {
    int columns = 80;
    int rows = 24;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

enum class Layout { TooSmall, Narrow, Wide };

inline constexpr int MinimumColumns = ScreenColumns;  // 40
inline constexpr int MinimumRows = PrintAreaRows;     // 24: the game never writes row 25
inline constexpr int WideColumns = 2 * ScreenColumns; // 80

// Sent once when the terminal is taken over: alternate screen on (ESC [ ? 1049 h), cursor hidden
// (ESC [ ? 25 l), automatic wrap off (ESC [ ? 7 l) so the last cell of a line never scrolls.
inline constexpr std::string_view EnterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Sent when it is given back: colours reset (ESC [ 0 m), wrap on (ESC [ ? 7 h), cursor shown
// (ESC [ ? 25 h), alternate screen off (ESC [ ? 1049 l), which brings back what was there before.
inline constexpr std::string_view LeaveSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

Layout layoutFor(TerminalSize size);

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

// The notice shown by a terminal too small for the screen.
std::string tooSmallNotice(TerminalSize size);

class ScreenRenderer {
  public:
    explicit ScreenRenderer(ColourMode mode) : mode_(mode) {}

    // The bytes that bring the terminal from what it shows (the previous render) to these cells
    // and this cursor at this size: only the changed cells, a move only where the next changed cell
    // is not where the terminal's cursor already stands, an SGR only where the attribute changes.
    // Empty when nothing changed. A new size or layout redraws everything.
    std::string render(const Grid& cells, const Cursor& cursor, TerminalSize size);

    // Forget what the terminal shows (it was cleared, resized or given back for a while): the next
    // render redraws everything.
    void invalidate();

    ColourMode mode() const { return mode_; }

  private:
    enum class Shown { Unknown, Notice, Cells };

    void moveTo(std::string& out, int row, int column);

    ColourMode mode_;
    Shown shown_ = Shown::Unknown;
    TerminalSize size_{};
    Grid last_{};
    std::optional<Attribute> attribute_; // what the terminal writes with; nothing when unknown
    int cursorRow_ = 0;                  // where the terminal's cursor stands; 0 when unknown
    int cursorColumn_ = 0;
    std::optional<bool> cursorShown_;
};

} // namespace zigzo
