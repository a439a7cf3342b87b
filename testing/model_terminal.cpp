/*
 * Turns a stream of terminal output into a grid of shown cells, then compares that grid and the
 * cursor with what the console holds. write splits the bytes between sequence, which changes the
 * pen, the cursor or the whole grid, and character, which stamps the pen onto one cell; both
 * return the index of the next byte to read. Pen, cursor and character-set switches carry over
 * from one write to the next. A fault is only recorded and reading goes on, and the two difference
 * functions do not look at it, so a test has to check fault() as well. They work out positions
 * from the size they are passed, which must be the size the terminal was made with.
 */
#include "testing/model_terminal.h"

#include "console/cp437.h"
#include "console/palette.h"

#include <algorithm>
#include <cstdint>

namespace zigzo::testing {

// A negative dimension counts as 0, so the grid is then empty and at() answers with its blank
// cell.
ModelTerminal::ModelTerminal(TerminalSize size, Charset charset)
    : size_(size), asciiOnly_(charset == Charset::Ascii),
      cells_(static_cast<size_t>(std::max(size.columns, 0) * std::max(size.rows, 0))) {}

// Later faults are dropped, as they are often consequences of the first. The place counts from the
// first byte ever written: index 3 of a write that follows 10 earlier bytes is reported as byte
// 13.
void ModelTerminal::failAt(size_t at, const std::string& what) {
    if (fault_.empty()) fault_ = what + " at byte " + std::to_string(written_ + at);
}

const ModelTerminal::Shown& ModelTerminal::at(int row, int column) const {
    // Static because it is returned by reference and must outlive the call.
    static const Shown outside{};
    if (row < 1 || row > size_.rows || column < 1 || column > size_.columns) return outside;
    return cells_[static_cast<size_t>((row - 1) * size_.columns + (column - 1))];
}

std::string ModelTerminal::rowText(int row) const {
    std::string text;
    for (int column = 1; column <= size_.columns; ++column)
        text += utf8(at(row, column).glyph);
    // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void ModelTerminal::write(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // A designation takes all three bytes from one write. Cut short at the end of a write, it
        // falls through to sequence and is a fault.
        if (byte == 0x1b && i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
            const bool dec = bytes[i + 2] == '0';
            // An unknown set is treated as plain characters after the fault is noted.
            if (!dec && bytes[i + 2] != 'B') failAt(i, "the designation of an unknown set");
            (bytes[i + 1] == '(' ? g0LineDrawing_ : g1LineDrawing_) = dec;
            i += 3;
        } else if (byte == 0x0e || byte == 0x0f) {
            // SO selects G1 and SI selects G0. Which set each of them holds is kept separately, so
            // a designation may come before or after the shift.
            shiftedOut_ = byte == 0x0e;
            ++i;
        } else if (byte == 0x1b) {
            i = sequence(bytes, i);
        } else if (byte < 0x20 || byte == 0x7f) {
            failAt(i, "the raw control byte " + std::to_string(byte));
            ++i;
        } else {
            i = character(bytes, i);
        }
    }
    // Added only after the loop, because failAt adds the index within the current write itself.
    written_ += bytes.size();
}

size_t ModelTerminal::sequence(std::string_view bytes, size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        failAt(i, "an ESC not followed by [");
        return i + 1;
    }
    // Parameters run up to the first byte from 0x40 to 0x7e, which names the command.
    size_t end = i + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e))
        ++end;
    if (end >= bytes.size()) {
        failAt(i, "an unfinished sequence");
        // Here end is the size of the input, so the loop in write stops. A sequence is not
        // continued in the next write.
        return end;
    }
    const std::string params(bytes.substr(i + 2, end - i - 2));
    const char final = bytes[end];
    const bool isPrivate = !params.empty() && params[0] == '?';
    std::vector<int> numbers;
    // -1 means no digit yet, so an omitted parameter becomes 0: "5;;7" gives 5, 0, 7. An empty
    // list gives a single 0, which makes ESC [ m a reset.
    int n = -1;
    for (char c : params.substr(isPrivate ? 1 : 0)) {
        if (c == ';') {
            numbers.push_back(n < 0 ? 0 : n);
            n = -1;
        } else if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing int, and is still far above the
            // values accepted below.
            n = std::min((n < 0 ? 0 : n) * 10 + (c - '0'), 100000);
        } else {
            failAt(i, "an odd parameter byte in ESC [ " + params);
        }
    }
    numbers.push_back(n < 0 ? 0 : n);
    // Run after the position has changed. The position is not pulled back onto the screen, so a
    // character written there is a fault too.
    const auto moved = [&] {
        if (!onScreen())
            failAt(i, "a move off the screen to " + std::to_string(row_) + ";" + std::to_string(column_));
    };
    if (isPrivate && (final == 'h' || final == 'l') && numbers == std::vector<int>{25}) {
        cursorVisible_ = final == 'h';
    } else if (!isPrivate && final == 'H' && numbers.size() == 2) {
        // Both numbers must be present: a bare ESC [ H has one and ends as an unexpected sequence.
        // An omitted one among two reads as 0, which is off the screen.
        row_ = numbers[0];
        column_ = numbers[1];
        moved();
    } else if (!isPrivate && final >= 'A' && final <= 'D' && numbers.size() == 1) {
        const int by = std::max(numbers[0], 1); // 0 or none: one
        (final == 'A' || final == 'B' ? row_ : column_) += final == 'B' || final == 'C' ? by : -by;
        moved();
    } else if (!isPrivate && final == 'J' && numbers == std::vector<int>{2}) {
        // Only the backgrounds come from the pen; the glyph, foreground, bold and blink are the
        // defaults. The cursor stays where it is.
        Shown cleared;
        cleared.sgrBackground = pen_.sgrBackground;
        cleared.rgbBackground = pen_.rgbBackground;
        std::fill(cells_.begin(), cells_.end(), cleared);
    } else if (!isPrivate && final == 'm') {
        for (size_t k = 0; k < numbers.size(); ++k) {
            const int c = numbers[k];
            // A 38 or 48 without its 2 and three components matches no branch below and is a
            // fault.
            if ((c == 38 || c == 48) && k + 4 < numbers.size() && numbers[k + 1] == 2) {
                if (std::any_of(&numbers[k + 2], &numbers[k + 2] + 3, [](int v) { return v > 255; }))
                    failAt(i, "a colour component above 255");
                // For 38;2;255;85;0 this gives 0xFF5500, the same packing pcColourOfRgb compares
                // with.
                const int rgb = numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4];
                (c == 38 ? pen_.rgbForeground : pen_.rgbBackground) = rgb;
                // Skips the 2 and the components, which would otherwise be read as SGR codes of
                // their own.
                k += 4;
            } else if (c == 0) {
                pen_ = Shown{};
            } else if (c == 1) {
                pen_.bold = true;
            } else if (c == 5) {
                pen_.blink = true;
            } else if ((c >= 30 && c <= 37) || (c >= 90 && c <= 97)) {
                pen_.sgrForeground = c;
                // The direct colour has to go, since pcForegroundOf prefers it whenever it is set
                // and the newer code would be ignored.
                pen_.rgbForeground = -1;
            } else if (c >= 40 && c <= 47) {
                pen_.sgrBackground = c;
                pen_.rgbBackground = -1;
            } else {
                failAt(i, "the unexpected SGR " + std::to_string(c));
            }
        }
    } else {
        failAt(i, "the unexpected sequence ESC [ " + params + " " + final);
    }
    return end + 1;
}

size_t ModelTerminal::character(std::string_view bytes, size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (asciiOnly_ && lead >= 0x80) failAt(i, "a byte above 0x7f in the ASCII form");
    // 0x80 to 0xbf are continuation bytes, 0xc0 and 0xc1 could only begin overlong forms, and
    // leads above 0xf4 would pass U+10FFFF.
    if ((lead >= 0x80 && lead < 0xc2) || lead > 0xf4) {
        failAt(i, "bad UTF-8");
        return i + 1;
    }
    const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    // The mask keeps the payload bits of the lead. E2 96 88 has length 3: E2 & 0x0f is 2, then 96
    // makes it 0x96 and 88 makes it 0x2588.
    char32_t c = length == 1 ? lead : lead & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
        // Past the end a 0 stands in, which is no continuation byte, so a character split between
        // two writes is a fault.
        const auto next = static_cast<unsigned char>(i + k < bytes.size() ? bytes[i + k] : 0);
        if ((next & 0xc0) != 0x80) {
            failAt(i, "bad UTF-8");
            // Only the lead is skipped, so a control byte or ESC that cut the character short is
            // still interpreted.
            return i + 1;
        }
        c = (c << 6) | (next & 0x3f);
    }
    if (c >= 0x80 && c <= 0x9f) failAt(i, "a C1 control character");
    if (!onScreen()) {
        failAt(i, "a character written off the screen");
    } else {
        Shown& cell = cells_[static_cast<size_t>((row_ - 1) * size_.columns + (column_ - 1))];
        // The pen is copied first, as it would overwrite the glyph and the set, which belong to
        // this character alone.
        cell = pen_;
        cell.glyph = c;
        cell.lineDrawing = shiftedOut_ ? g1LineDrawing_ : g0LineDrawing_;
        if (column_ < size_.columns) ++column_;
    }
    return i + static_cast<size_t>(length);
}

namespace {

// The PC colour a 24-bit colour stands for; -1 for none of the palette.
int pcColourOfRgb(int rgb) {
    for (int colour = 0; colour < 16; ++colour) {
        const Rgb vga = vgaRgb(colour);
        if ((vga.red << 16 | vga.green << 8 | vga.blue) == rgb) return colour;
    }
    return -1;
}

// The PC colours a cell is shown in; -1 for a terminal's default colour or one beyond the palette.
int pcForegroundOf(const ModelTerminal::Shown& shown) {
    if (shown.rgbForeground >= 0) return pcColourOfRgb(shown.rgbForeground);
    const int code = shown.sgrForeground;
    if (code == 39) return -1;
    // Both ranges reduce to hues 0 to 7; brightness is added apart. SGR 31 with bold is ANSI red
    // 1, PC red 4, and so colour 12.
    const int ansi = code >= 90 ? code - 90 : code - 30;
    const bool bright = code >= 90 || shown.bold;
    return ansiHue(ansi) + (bright ? 8 : 0); // swapping red and blue undoes itself
}

int pcBackgroundOf(const ModelTerminal::Shown& shown) {
    if (shown.rgbBackground >= 0) return pcColourOfRgb(shown.rgbBackground);
    return shown.sgrBackground == 49 ? -1 : ansiHue(shown.sgrBackground - 40);
}

// What a cell must show, one character per terminal column, and whether from the line-drawing set.
std::u32string expectedGlyphs(std::uint8_t code, bool wide, const TerminalLooks& looks, bool& lineDrawing) {
    lineDrawing = false;
    if (looks.charset == Charset::Utf8) {
        const std::string glyph = wide ? wideGlyph(code) : narrowGlyph(code);
        std::u32string columns;
        for (size_t at = 0; at < glyph.size();)
            columns += nextCodePoint(glyph, at).value_or(U'?');
        return columns;
    }
    const auto fromSet = lineDrawingGlyph(code, looks.lineDrawing);
    lineDrawing = fromSet.has_value();
    // The model stores the byte as sent, not the line the terminal would draw for it, so the
    // expected glyph is that byte and lineDrawing tells the set.
    const char32_t c = static_cast<unsigned char>(fromSet.value_or(asciiGlyph(code)));
    if (!wide) return std::u32string(1, c);
    // The blocks and shades fill both columns of a wide cell, the half blocks their own half.
    const bool block = (code >= 176 && code <= 178) || (code >= 219 && code <= 223);
    if (code == 221) return {c, U' '};
    if (code == 222) return {U' ', c};
    return {c, block ? c : U' '};
}

std::string place(int row, int column) {
    return "row " + std::to_string(row) + " column " + std::to_string(column);
}

} // namespace

// Goes row by row and stops at the first difference. Margins around the grid are not compared.
std::string gridDifference(const ModelTerminal& terminal, const Grid& cells, TerminalSize size,
                           const TerminalLooks& looks) {
    const Layout layout = layoutFor(size);
    if (layout == Layout::TooSmall) return "";
    const bool wide = layout == Layout::Wide;
    const int width = wide ? 2 : 1;
    // Centres the grid; with 5 columns to spare, 2 are on the left and 3 on the right.
    const int offset = (size.columns - ScreenColumns * width) / 2;
    const int top = topRowFor(cells, size);
    // The first row in view is checked in its own right, because each position below is derived
    // from it.
    if (top != 1 && !(size.rows < PrintAreaRows && top == 2))
        return "the view starts at row " + std::to_string(top);
    for (int row = top; row <= std::min(ScreenRows, top + size.rows - 1); ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = cells[static_cast<size_t>(cellIndex(row, column))];
            bool lineDrawing = false;
            const std::u32string expected = expectedGlyphs(cell.code, wide, looks, lineDrawing);
            if (expected.size() != static_cast<size_t>(width))
                return place(row, column) + ": the glyph of code " + std::to_string(cell.code) + " is " +
                       std::to_string(expected.size()) + " columns";
            for (int part = 0; part < width; ++part) {
                // In a wide layout with offset 3, column 5 is looked up at terminal columns 12 and
                // 13.
                const auto& shown = terminal.at(row - top + 1, offset + (column - 1) * width + 1 + part);
                const std::string where = place(row, column) + " part " + std::to_string(part) + " (code " +
                                          std::to_string(cell.code) + "): ";
                if (shown.glyph != expected[static_cast<size_t>(part)])
                    return where + "shows U+" + std::to_string(static_cast<std::uint32_t>(shown.glyph));
                if (shown.lineDrawing != lineDrawing)
                    return where + "the line-drawing set is not as it should be";
                // A cell left in the terminal's default colour gives -1, which equals no palette
                // colour and is reported.
                if (pcForegroundOf(shown) != cell.attribute.foreground)
                    return where + "foreground " + std::to_string(pcForegroundOf(shown));
                if (pcBackgroundOf(shown) != cell.attribute.background)
                    return where + "background " + std::to_string(pcBackgroundOf(shown));
                if (shown.blink != cell.attribute.blink) return where + "blink";
                // Bold only for the bright colours of eight, in no other mode; each mode its own colours.
                if (shown.bold != (looks.colours == ColourMode::Eight && cell.attribute.foreground >= 8))
                    return where + "bold";
                // Direct mode needs both colours as 24-bit values and the other modes need
                // neither, so one right-looking colour sent the wrong way is still caught.
                const bool direct = looks.colours == ColourMode::Direct;
                if (direct != (shown.rgbForeground >= 0) || direct != (shown.rgbBackground >= 0) ||
                    (looks.colours == ColourMode::Eight && shown.sgrForeground >= 90))
                    return where + "not in the colour mode";
            }
        }
    }
    if (!terminal.writesPlainCharacters()) return "the line-drawing set is left on";
    return "";
}

std::string cursorDifference(const ModelTerminal& terminal, const Grid& cells, const Cursor& cursor,
                             TerminalSize size) {
    const Layout layout = layoutFor(size);
    if (layout == Layout::TooSmall) return terminal.cursorVisible() ? "the cursor shows on the notice" : "";
    const int width = layout == Layout::Wide ? 2 : 1;
    const int top = topRowFor(cells, size);
    const int bottom = std::min(ScreenRows, top + size.rows - 1);
    const bool inView = cursor.visible && cursor.row >= top && cursor.row <= bottom && cursor.column >= 1 &&
                        cursor.column <= ScreenColumns;
    if (terminal.cursorVisible() != inView) return inView ? "the cursor is hidden" : "the cursor shows";
    // A hidden cursor may be anywhere, so its position is not compared.
    if (!inView) return "";
    const int row = cursor.row - top + 1;
    // The same mapping as in gridDifference, to the first column of a wide cell.
    const int column = (size.columns - ScreenColumns * width) / 2 + (cursor.column - 1) * width + 1;
    if (terminal.cursorRow() != row || terminal.cursorColumn() != column)
        return "the cursor is at " + place(terminal.cursorRow(), terminal.cursorColumn()) + ", not " +
               place(row, column);
    return "";
}

} // namespace zigzo::testing
