/*
 * Turns printed texts into cells of the grid while keeping the cursor inside it. Every print ends
 * in writeCharacters, which stores a cell, steps the cursor and, past the bottom, scrolls or
 * leaves wrapPending_ set. What moves or writes next has to settle that flag: newLine and
 * writeCharacters carry the scroll out, while eraseBack, moveCursor and the two clearing calls
 * drop it.
 */
#include "console/screen.h"

#include "console/failure.h"
#include "console/number.h"

#include <algorithm>

namespace zigzo {

void Screen::setTextMode40() {
    attribute_ = Attribute{};
    cells_.fill(Cell{' ', attribute_});
    cursor_ = Cursor{};
    wrapPending_ = false;
}

void Screen::clearScreen() {
    cells_.fill(Cell{' ', attribute_});
    cursor_.row = 1;
    cursor_.column = 1;
    wrapPending_ = false;
}

void Screen::setColour(int foreground) {
    if (foreground < 0 || foreground > 31) throw Failure(code::BadArgument);
    attribute_.foreground = static_cast<std::uint8_t>(foreground % 16);
    attribute_.blink = foreground >= 16;
}

void Screen::moveCursor(int row, int column) {
    if (row < 1 || row > ScreenRows || column < 1 || column > ScreenColumns) throw Failure(code::BadArgument);
    cursor_.row = row;
    cursor_.column = column;
    wrapPending_ = false;
}

void Screen::printText(const Text& text) {
    const int length = static_cast<int>(text.size());
    if (length == 0) return;
    // From column 38 an item of three ends at 38 + 3 - 1 = 40 and fits; one of four would end at
    // 41 and starts on the next row.
    if (!wrapPending_ && length <= ScreenColumns && cursor_.column + length - 1 > ScreenColumns) newLine();
    writeCharacters(text);
}

void Screen::printNumber(float value) {
    printText(numberText(value) + " ");
}

void Screen::printSpaces(int count) {
    if (count < 0) throw Failure(code::BadArgument);
    writeWithoutFit(Text(static_cast<size_t>(count % ScreenColumns), ' '));
}

void Screen::writeWithoutFit(const Text& text) {
    writeCharacters(text);
}

void Screen::newLine() {
    // The held-back scroll leaves the cursor on row 24, and the step below then scrolls once more,
    // so a newLine after a filled row 24 moves the area up two rows.
    if (wrapPending_) {
        scrollPrintArea();
        wrapPending_ = false;
    }
    cursor_.column = 1;
    if (++cursor_.row > PrintAreaRows) {
        cursor_.row = PrintAreaRows;
        scrollPrintArea();
    }
}

void Screen::writeCharacters(const Text& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (wrapPending_) {
            scrollPrintArea();
            wrapPending_ = false;
        }
        Cell& cell = cells_[cellIndex(cursor_.row, cursor_.column)];
        const Cell written{static_cast<std::uint8_t>(text[i]), attribute_};
        if (cell != written) {
            cell = written;
            cellsChanged_ = true;
        }
        if (++cursor_.column <= ScreenColumns) continue;
        cursor_.column = 1;
        if (++cursor_.row <= PrintAreaRows) continue;
        // Written on row 24 or 25: the print area scrolls now if more follows, else on the next output.
        pendingRow_ = cursor_.row - 1;
        cursor_.row = PrintAreaRows;
        if (i + 1 < text.size())
            scrollPrintArea();
        else
            wrapPending_ = true;
    }
}

void Screen::eraseBack() {
    if (wrapPending_) {
        // The last character still stands at the end of its row (24, or 25): the scroll never happened.
        wrapPending_ = false;
        // The cursor was already set back to row 24, so only pendingRow_ still tells whether the
        // character stood on row 24 or 25.
        cursor_.row = pendingRow_;
        cursor_.column = ScreenColumns;
    } else if (cursor_.column > 1) {
        --cursor_.column;
    } else if (cursor_.row > 1) {
        --cursor_.row;
        cursor_.column = ScreenColumns;
    }
    cells_[cellIndex(cursor_.row, cursor_.column)] = Cell{' ', attribute_};
}

void Screen::scrollPrintArea() {
    const auto rowBegin = [this](int row) { return cells_.begin() + cellIndex(row, 1); };
    // The range ends where row 25 begins, so the bottom row stays. The ranges overlap, but copying
    // forward to an earlier place reads each cell before it is overwritten.
    std::copy(rowBegin(2), rowBegin(PrintAreaRows + 1), rowBegin(1));
    cellsChanged_ = true;
    std::fill(rowBegin(PrintAreaRows), rowBegin(PrintAreaRows + 1), Cell{' ', attribute_});
    cursor_.row = PrintAreaRows;
    cursor_.column = 1;
}

} // namespace zigzo
