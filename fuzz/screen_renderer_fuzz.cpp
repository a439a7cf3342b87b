// Any sequence of screens, terminal sizes and cursors through the terminal renderer, its bytes fed to
// a small terminal model (no automatic wrap, as the backend sets it).
//   - The bytes hold only cursor moves inside the terminal, SGR, clearing and the cursor shown or
//     hidden; no other escape sequence, no control byte, only well-formed UTF-8 without C1 controls.
//   - After every render the terminal shows every cell of the grid that fits as its glyph, in its
//     colours, at its place for the layout, and the cursor where the console has it (or hidden).
//   - The same screen rendered again sends nothing.
// Input: one byte for the colour mode, then frames: columns, rows, flags (1: invalidate first),
// a count of cell changes and 4 bytes each (index high and low, code, attribute), cursor row,
// column and visibility.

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
    int foreground = 39;
    int background = 49;
    bool bold = false;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;

    void apply(std::string_view params) {
        size_t at = 0;
        do {
            const size_t end = std::min(params.find(';', at), params.size());
            const int n = std::atoi(std::string(params.substr(at, end - at)).c_str());
            if (n == 0)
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
            at = end + 1;
        } while (at <= params.size());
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
        row_ = column_ = 1;
    }

    void feed(std::string_view bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            const auto byte = static_cast<std::uint8_t>(bytes[at]);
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
            }
        } else if (final == 'H') {
            const size_t semicolon = params.find(';');
            check(semicolon != std::string_view::npos && semicolon > 0 && semicolon + 1 < params.size());
            row_ = std::atoi(std::string(params.substr(0, semicolon)).c_str());
            column_ = std::atoi(std::string(params.substr(semicolon + 1)).c_str());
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
    Pen pen_;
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

void checkShown(const TerminalModel& terminal, const Grid& cells, const Cursor& cursor, TerminalSize size,
                ColourMode mode) {
    const Layout layout = layoutFor(size);
    if (layout == Layout::TooSmall) {
        check(!terminal.cursorShown());
        return;
    }
    const int width = layout == Layout::Wide ? 2 : 1;
    const int offset = (size.columns - ScreenColumns * width) / 2;
    const int rowsShown = std::min(ScreenRows, size.rows);
    for (int row = 1; row <= rowsShown; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const Cell& cell = cells[static_cast<size_t>(cellIndex(row, column))];
            const std::vector<std::string> glyph =
                columnsOf(width == 2 ? wideGlyph(cell.code) : narrowGlyph(cell.code));
            check(static_cast<int>(glyph.size()) == width);
            const int first = offset + (column - 1) * width + 1;
            for (int i = 0; i < width; ++i) {
                check(terminal.text(row, first + i) == glyph[static_cast<size_t>(i)]);
                check(terminal.style(row, first + i) == penOf(cell.attribute, mode));
            }
        }
    }
    const bool shown = cursor.visible && cursor.row >= 1 && cursor.row <= rowsShown && cursor.column >= 1 &&
                       cursor.column <= ScreenColumns;
    check(terminal.cursorShown() == shown);
    if (shown)
        check(terminal.row() == cursor.row && terminal.column() == offset + (cursor.column - 1) * width + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const ColourMode mode = data[0] & 1 ? ColourMode::Sixteen : ColourMode::Eight;
    ScreenRenderer renderer(mode);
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
        terminal.feed(renderer.render(cells, cursor, terminalSize));
        checkShown(terminal, cells, cursor, terminalSize, mode);
        check(renderer.render(cells, cursor, terminalSize).empty());
    }
    return 0;
}
