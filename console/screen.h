#pragma once
// The output half of the console as a pure model: the grid, the current attribute and the print
// cursor with its fit, wrap and scroll rules. No platform here; Console wraps this and mirrors it.
//
// What each call does at the edges:
//   - printText and printNumber wrap at column 40 and scroll the print area (rows 1-24) at its
//     bottom; the scroll after the last character of a line is held back (wrapPending) until the next
//     printed character or newLine, and moveCursor, clearScreen and setTextMode40 cancel it.
//   - setColour and moveCursor fail with code 5 outside their ranges; nothing clips.

#include "console/cells.h"
#include "console/text.h"

#include <cstdint>
#include <utility>

namespace zigzo {

class Screen {
  public:
    Screen() { setTextMode40(); }

    // A fresh screen: spaces in grey on black, cursor at 1,1 and hidden, nothing pending.
    void setTextMode40();
    // All 25 rows to spaces in the current attribute; cursor to 1,1.
    void clearScreen();
    // 0-15 select a colour, 16-31 the colour (value - 16) blinking; the background stays.
    void setColour(int foreground);
    void moveCursor(int row, int column);

    // Writes one item: an item of 40 characters or fewer that would not fit on the rest of the row
    // starts on the next one (the fit rule); longer items start at the cursor and wrap.
    void printText(const Text& text);
    // The number's text and one trailing space, as one item.
    void printNumber(float value);
    // (count mod 40) spaces from the cursor, without the fit rule.
    void printSpaces(int count);
    void newLine();

    // The character steps of an item without the fit rule (the line editor's prompt and echo).
    void writeWithoutFit(const Text& text);
    // The line editor's erase: the cursor steps back one cell (from column 1 to column 40 of the row
    // above) and that cell becomes a space in the current attribute; the cursor stays on it. While a
    // scroll is pending the step back goes to the character that set it, at the end of row 24 or 25,
    // and the scroll is dropped.
    void eraseBack();

    void setCursorVisible(bool visible) { cursor_.visible = visible; }

    // True when a character was written over a different one (glyph or attribute) or the print area
    // scrolled since the last call; clears the mark. Reprinting what stands there changes nothing.
    bool takeCellChanges() { return std::exchange(cellsChanged_, false); }

    const Grid& cells() const { return cells_; }
    const Cell& at(int row, int column) const { return cells_[cellIndex(row, column)]; }
    const Cursor& cursor() const { return cursor_; }
    bool wrapPending() const { return wrapPending_; }
    const Attribute& attribute() const { return attribute_; }

  private:
    void writeCharacters(const Text& text);
    void scrollPrintArea();
    // What every print looks at first, together; the cells after it.
    Attribute attribute_{};
    Cursor cursor_{};
    bool wrapPending_ = false;
    int pendingRow_ = PrintAreaRows; // the row of the character that set wrapPending_ (24 or 25)
    bool cellsChanged_ = false;
    Grid cells_{};
};

} // namespace zigzo
