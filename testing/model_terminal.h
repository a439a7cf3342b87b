#pragma once
// A model of the terminal the terminal renderer writes to, for its tests and its fuzz target: it
// understands exactly the sequences the renderer may send and notes anything else as a fault, and it
// says where what it shows differs from a grid as the renderer lays it out.

#include "console/cells.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_caps.h"

#include <string>
#include <string_view>
#include <vector>

namespace zigzo::testing {

// Takes CUP, CUU, CUD, CUF, CUB, SGR (0, 1, 5, 30-37, 90-97, 40-47, 38;2 and 48;2 with r;g;b),
// ED 2, DECTCEM (ESC [ ? 25 h and l), and the DEC line-drawing set's switches (SO and SI, ESC ( 0,
// ESC ( B and ESC ) 0). A fault is anything else: another control byte or sequence, a move or a
// character off the screen, malformed UTF-8, a C1 control, and in the ASCII form any byte above 0x7f.
// Automatic wrap is off, as the backend sets it: writing past the last column overwrites it. ED 2
// clears with the current background, as terminals do.
class ModelTerminal {
  public:
    struct Shown {
        char32_t glyph = U' ';
        int sgrForeground = 39; // 30-37, 90-97, or 39 for the default
        bool bold = false;
        int sgrBackground = 49; // 40-47, or 49 for the default
        bool blink = false;
        int rgbForeground = -1; // 0xRRGGBB after 38;2;r;g;b, else -1
        int rgbBackground = -1;
        bool lineDrawing = false; // written from the DEC line-drawing set
    };

    explicit ModelTerminal(TerminalSize size, Charset charset = Charset::Utf8);

    void write(std::string_view bytes);
    // The first fault of all the bytes written, and where it was; empty while there is none.
    const std::string& fault() const { return fault_; }

    const Shown& at(int row, int column) const;
    bool cursorVisible() const { return cursorVisible_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    // Plain characters follow: neither the line-drawing set nor SO is left in force.
    bool writesPlainCharacters() const { return !g0LineDrawing_ && !shiftedOut_; }
    // A line's characters as UTF-8, its trailing blanks cut.
    std::string rowText(int row) const;

  private:
    void failAt(size_t at, const std::string& what);
    size_t sequence(std::string_view bytes, size_t at);
    size_t character(std::string_view bytes, size_t at);
    bool onScreen() const {
        return row_ >= 1 && row_ <= size_.rows && column_ >= 1 && column_ <= size_.columns;
    }

    TerminalSize size_;
    bool asciiOnly_;
    std::vector<Shown> cells_;
    Shown pen_{};
    int row_ = 1;
    int column_ = 1;
    bool cursorVisible_ = true;
    bool g0LineDrawing_ = false;
    bool g1LineDrawing_ = false;
    bool shiftedOut_ = false;
    size_t written_ = 0; // bytes before the current write, for the place of a fault
    std::string fault_;
};

// Where the terminal does not show the grid as the renderer lays it out at this size: each cell in
// view as its glyph (from the line-drawing set where the looks give it one), in its colours, in the
// colour mode, and the line-drawing set switched out. The first such place, or empty where it shows
// all of it; empty for a terminal too small for the grid.
std::string gridDifference(const ModelTerminal& terminal, const Grid& cells, TerminalSize size,
                           const TerminalLooks& looks);
// Where the cursor is not as the console has it: shown where it is in view, at its cell's first
// column; hidden where it is not, or where the terminal is too small. Empty when it is right.
std::string cursorDifference(const ModelTerminal& terminal, const Grid& cells, const Cursor& cursor,
                             TerminalSize size);

} // namespace zigzo::testing
