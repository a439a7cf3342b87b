// Any sequence of screens, terminal sizes and cursors through the terminal renderer, its bytes fed to
// a small terminal model (no automatic wrap, as the backend sets it).
//   - The bytes hold only cursor moves inside the terminal (absolute and relative), SGR, clearing, the cursor
//   shown or
//     hidden, and the line-drawing set's switches; no other escape sequence, no other control byte,
//     only well-formed UTF-8 without C1 controls, and in the ASCII form no byte above 0x7f.
//   - After every render the terminal shows every cell of the grid that is in view as its glyph, in
//     its colours, at its place for the layout, and the cursor where the console has it (or hidden);
//     the line-drawing set is switched out.
//   - The same screen rendered again sends nothing.
// Input: one byte for the looks (bits 0-1 the colour mode, bits 2-3 UTF-8 or the ASCII form without
// a line-drawing set, with xterm's or with screen's), then frames: columns, rows, flags (1: invalidate
// first), a count of cell changes and 4 bytes each (index high and low, code, attribute), cursor
// row, column and visibility.

#include "platform/terminal/screen_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zigzo;

void check(bool condition) {
    if (!condition) std::abort();
}

// What SGR leaves the terminal writing with: parameters apply in turn, 0 resets them all.
struct Pen {
    int foreground = 39; // 30-37, 90-97, 39; or 0x1RRGGBB after 38;2;r;g;b
    int background = 49;
    bool bold = false;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;

    void apply(std::string_view params) {
        std::vector<int> numbers;
        size_t at = 0;
        do {
            const size_t end = std::min(params.find(';', at), params.size());
            numbers.push_back(std::atoi(std::string(params.substr(at, end - at)).c_str()));
            at = end + 1;
        } while (at <= params.size());
        for (size_t k = 0; k < numbers.size(); ++k) {
            const int n = numbers[k];
            if (n == 38 || n == 48) {
                check(k + 4 < numbers.size() && numbers[k + 1] == 2);
                for (size_t c = k + 2; c <= k + 4; ++c)
                    check(numbers[c] >= 0 && numbers[c] <= 255);
                (n == 38 ? foreground : background) =
                    0x1000000 | numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4];
                k += 4;
            } else if (n == 0)
                *this = Pen{};
            else if (n == 1)
                bold = true;
            else if (n == 5)
                blink = true;
            else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
                foreground = n;
            else if (n >= 40 && n <= 47)
                background = n;
            else
                check(false);
        }
    }
};

// The pen a cell of this attribute must be shown with.
Pen penOf(Attribute attribute, ColourMode mode) {
    const std::string sgr = sgrOf(attribute, mode);
    Pen pen;
    pen.apply(std::string_view(sgr).substr(2, sgr.size() - 3));
    return pen;
}

class TerminalModel {
  public:
    void resize(TerminalSize size) {
        size_ = size;
        text_.assign(static_cast<size_t>(size.columns * size.rows), " ");
        style_.assign(text_.size(), Pen{});
        lineDrawing_.assign(text_.size(), false);
        row_ = column_ = 1;
    }

    void feed(std::string_view bytes, bool ascii) {
        size_t at = 0;
        while (at < bytes.size()) {
            const auto byte = static_cast<std::uint8_t>(bytes[at]);
            check(!ascii || byte < 0x80);
            if (byte == 0x0e || byte == 0x0f) { // SO, SI: G1 or G0 in use
                shiftedOut_ = byte == 0x0e;
                ++at;
                continue;
            }
            if (byte == 0x1b && at + 2 < bytes.size() && (bytes[at + 1] == '(' || bytes[at + 1] == ')')) {
                check(bytes[at + 2] == '0' || bytes[at + 2] == 'B'); // the DEC set, or ASCII
                (bytes[at + 1] == '(' ? g0LineDrawing_ : g1LineDrawing_) = bytes[at + 2] == '0';
                at += 3;
                continue;
            }
            if (byte == 0x1b) {
                at = sequence(bytes, at);
                continue;
            }
            check(byte >= 0x20 && byte != 0x7f);
            size_t length = byte < 0x80 ? 1 : byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
            check(byte < 0x80 || byte >= 0xc2);
            check(at + length <= bytes.size());
            char32_t codePoint = length == 1 ? byte : byte & (0x7f >> length);
            for (size_t i = 1; i < length; ++i) {
                const auto next = static_cast<std::uint8_t>(bytes[at + i]);
                check((next & 0xc0) == 0x80);
                codePoint = (codePoint << 6) | (next & 0x3f);
            }
            check(!(codePoint >= 0x80 && codePoint <= 0x9f));
            write(std::string(bytes.substr(at, length)));
            at += length;
        }
    }

    const std::string& text(int row, int column) const { return text_[index(row, column)]; }
    bool lineDrawing(int row, int column) const { return lineDrawing_[index(row, column)]; }
    bool writesPlainCharacters() const { return !g0LineDrawing_ && !shiftedOut_; }
    const Pen& style(int row, int column) const { return style_[index(row, column)]; }
    bool cursorShown() const { return cursorShown_; }
    int row() const { return row_; }
    int column() const { return column_; }

  private:
    size_t index(int row, int column) const {
        check(row >= 1 && row <= size_.rows && column >= 1 && column <= size_.columns);
        return static_cast<size_t>((row - 1) * size_.columns + column - 1);
    }

    void write(const std::string& glyph) {
        text_[index(row_, column_)] = glyph;
        style_[index(row_, column_)] = pen_;
        lineDrawing_[index(row_, column_)] = shiftedOut_ ? g1LineDrawing_ : g0LineDrawing_;
        if (column_ < size_.columns) ++column_; // without wrap the last column is written again
    }

    // The sequence at `at`; returns where the next byte starts. Anything unknown fails.
    size_t sequence(std::string_view bytes, size_t at) {
        check(bytes.substr(at, 2) == "\x1b[");
        size_t end = at + 2;
        while (end < bytes.size() &&
               ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' || bytes[end] == '?'))
            ++end;
        check(end < bytes.size());
        const std::string_view params = bytes.substr(at + 2, end - at - 2);
        const char final = bytes[end];
        if (final == 'm') {
            pen_.apply(params);
        } else if (final == 'J') {
            check(params == "2");
            for (size_t i = 0; i < text_.size(); ++i) {
                text_[i] = " ";
                style_[i] = pen_;
                lineDrawing_[i] = false;
            }
        } else if (final == 'H') {
            const size_t semicolon = params.find(';');
            check(semicolon != std::string_view::npos && semicolon > 0 && semicolon + 1 < params.size());
            row_ = std::atoi(std::string(params.substr(0, semicolon)).c_str());
            column_ = std::atoi(std::string(params.substr(semicolon + 1)).c_str());
            check(row_ >= 1 && row_ <= size_.rows && column_ >= 1 && column_ <= size_.columns);
        } else if (final >= 'A' && final <= 'D') { // CUU, CUD, CUF, CUB: never beyond the screen
            const int by = std::max(std::atoi(std::string(params).c_str()), 1);
            (final == 'A' || final == 'B' ? row_ : column_) += final == 'B' || final == 'C' ? by : -by;
            check(row_ >= 1 && row_ <= size_.rows && column_ >= 1 && column_ <= size_.columns);
        } else if (final == 'h' || final == 'l') {
            check(params == "?25");
            cursorShown_ = final == 'h';
        } else {
            check(false);
        }
        return end + 1;
    }

    TerminalSize size_{};
    std::vector<std::string> text_;
    std::vector<Pen> style_;
    std::vector<bool> lineDrawing_;
    Pen pen_;
    bool g0LineDrawing_ = false;
    bool g1LineDrawing_ = false;
    bool shiftedOut_ = false;
    int row_ = 1;
    int column_ = 1;
    bool cursorShown_ = true;
};

// The code points of a glyph string, one terminal column each.
std::vector<std::string> columnsOf(const std::string& glyphs) {
    std::vector<std::string> columns;
    for (size_t at = 0; at < glyphs.size();) {
        size_t length = 1;
        while (at + length < glyphs.size() && (static_cast<std::uint8_t>(glyphs[at + length]) & 0xc0) == 0x80)
            ++length;
        columns.push_back(glyphs.substr(at, length));
        at += length;
    }
    return columns;
}

// The columns a cell shows in the ASCII form: its character, from the line-drawing set where it has
// one; blocks doubled in a wide cell, half blocks in their half.
std::vector<std::string> asciiColumnsOf(std::uint8_t code, int width, const LineDrawing& set) {
    const std::string c(1, lineDrawingGlyph(code, set).value_or(asciiGlyph(code)));
    if (width == 1) return {c};
    const bool block = (code >= 176 && code <= 178) || (code >= 219 && code <= 223);
    if (code == 221) return {c, " "};
    if (code == 222) return {" ", c};
    return {c, block ? c : " "};
}

void checkShown(const TerminalModel& terminal, const Grid& cells, const Cursor& cursor, TerminalSize size,
                const TerminalLooks& looks) {
    const Layout layout = layoutFor(size);
    if (layout == Layout::TooSmall) {
        check(!terminal.cursorShown());
        return;
    }
    check(terminal.writesPlainCharacters());
    const int width = layout == Layout::Wide ? 2 : 1;
    const int offset = (size.columns - ScreenColumns * width) / 2;
    // Rows 1-25 as far as the terminal has lines; at 23 lines rows 2-24 while row 24 holds anything.
    const int top = topRowFor(cells, size);
    const int bottom = std::min(ScreenRows, top + size.rows - 1);
    check(top == 1 || (size.rows < PrintAreaRows && top == 2));
    const bool ascii = looks.charset == Charset::Ascii;
    for (int row = top; row <= bottom; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = cells[static_cast<size_t>(cellIndex(row, column))];
            const std::vector<std::string> glyph =
                ascii ? asciiColumnsOf(cell.code, width, looks.lineDrawing)
                      : columnsOf(width == 2 ? wideGlyph(cell.code) : narrowGlyph(cell.code));
            const bool lineDrawing = ascii && lineDrawingGlyph(cell.code, looks.lineDrawing).has_value();
            check(static_cast<int>(glyph.size()) == width);
            const int first = offset + (column - 1) * width + 1;
            for (int i = 0; i < width; ++i) {
                check(terminal.text(row - top + 1, first + i) == glyph[static_cast<size_t>(i)]);
                check(terminal.style(row - top + 1, first + i) == penOf(cell.attribute, looks.colours));
                check(terminal.lineDrawing(row - top + 1, first + i) == lineDrawing);
            }
        }
    }
    const bool shown = cursor.visible && cursor.row >= top && cursor.row <= bottom && cursor.column >= 1 &&
                       cursor.column <= ScreenColumns;
    check(terminal.cursorShown() == shown);
    if (shown)
        check(terminal.row() == cursor.row - top + 1 &&
              terminal.column() == offset + (cursor.column - 1) * width + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const LineDrawing Sets[] = {
        {}, {}, {"", "\x1b(0", "\x1b(B", true, false}, {"\x1b(B\x1b)0", "\x0e", "\x0f", true, true}};
    static constexpr ColourMode Modes[] = {ColourMode::Eight, ColourMode::Sixteen, ColourMode::Direct,
                                           ColourMode::Sixteen};
    const int set = data[0] >> 2 & 3;
    const TerminalLooks looks{Modes[data[0] & 3], set == 0 ? Charset::Utf8 : Charset::Ascii, Sets[set]};
    ScreenRenderer renderer(looks);
    TerminalModel terminal;
    Grid cells{};
    TerminalSize shownSize{-1, -1};
    size_t at = 1;
    const auto next = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
    while (at < size) {
        const TerminalSize terminalSize{next() % 200, next() % 60};
        const std::uint8_t flags = next();
        const int changes = next();
        for (int i = 0; i < changes && at < size; ++i) {
            const int high = next();
            const int index = (high << 8 | next()) % (ScreenRows * ScreenColumns);
            const std::uint8_t code = next();
            const std::uint8_t attribute = next();
            cells[static_cast<size_t>(index)] =
                Cell{code, Attribute{static_cast<std::uint8_t>(attribute & 15),
                                     static_cast<std::uint8_t>(attribute >> 4 & 7), (attribute & 0x80) != 0}};
        }
        const Cursor cursor{next() % 27, next() % 42, (next() & 1) != 0};

        if (terminalSize != shownSize) {
            // What a resize leaves on the screen is the terminal's affair: the backend redraws all.
            terminal.resize(terminalSize);
            shownSize = terminalSize;
            renderer.invalidate();
        }
        if (flags & 1) renderer.invalidate();
        if (terminalSize.columns == 0 || terminalSize.rows == 0) continue;
        terminal.feed(renderer.render(cells, cursor, terminalSize), looks.charset == Charset::Ascii);
        checkShown(terminal, cells, cursor, terminalSize, looks);
        check(renderer.render(cells, cursor, terminalSize).empty());
    }
    return 0;
}
