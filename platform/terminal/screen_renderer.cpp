#include "platform/terminal/screen_renderer.h"

#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zigzo {

namespace {

constexpr std::string_view FullBlock = "\u2588";

bool isBlock(std::uint8_t code) {
    return (code >= 176 && code <= 178) || (code >= 219 && code <= 223);
}

std::string glyphBytes(std::uint8_t code) {
    if (code == 0 || code == 255) return " ";
    const char32_t c = Cp437ToUnicode[code];
    // The table holds glyphs only; anything that would act as a control character shows as "?".
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return "?";
    return utf8(c);
}

const std::array<std::string, 256>& narrowTable() {
    static const auto table = [] {
        std::array<std::string, 256> glyphs;
        for (int code = 0; code < 256; ++code)
            glyphs[static_cast<size_t>(code)] = glyphBytes(static_cast<std::uint8_t>(code));
        return glyphs;
    }();
    return table;
}

const std::array<std::string, 256>& wideTable() {
    static const auto table = [] {
        std::array<std::string, 256> glyphs;
        for (int code = 0; code < 256; ++code) {
            const auto c = static_cast<std::uint8_t>(code);
            std::string& wide = glyphs[static_cast<size_t>(code)];
            if (c == 221) {
                wide = std::string(FullBlock) + " "; // left half of a double cell: its left column
            } else if (c == 222) {
                wide = " " + std::string(FullBlock); // right half: its right column
            } else if (isBlock(c)) {
                wide = glyphBytes(c) + glyphBytes(c);
            } else {
                wide = glyphBytes(c) + " ";
            }
        }
        return glyphs;
    }();
    return table;
}

void appendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

} // namespace

Layout layoutFor(TerminalSize size) {
    if (size.columns < MinimumColumns || size.rows < MinimumRows) return Layout::TooSmall;
    return size.columns >= WideColumns ? Layout::Wide : Layout::Narrow;
}

int ansiHue(int pcColour) {
    return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

std::string sgrOf(Attribute attribute, ColourMode mode) {
    const int foreground = attribute.foreground & 15;
    const bool bright = foreground >= 8;
    std::string out = "\x1b[0;";
    if (mode == ColourMode::Sixteen) {
        appendNumber(out, (bright ? 90 : 30) + ansiHue(foreground));
    } else {
        if (bright) out += "1;";
        appendNumber(out, 30 + ansiHue(foreground));
    }
    out += ';';
    appendNumber(out, 40 + ansiHue(attribute.background & 7));
    if (attribute.blink) out += ";5";
    out += 'm';
    return out;
}

std::string sgrChange(Attribute from, Attribute to, ColourMode mode) {
    const int fromFg = from.foreground & 15;
    const int toFg = to.foreground & 15;
    const bool fromBright = fromFg >= 8;
    const bool toBright = toFg >= 8;
    // Switching blink off, or bold off in eight-colour mode, takes the full form with its reset.
    if ((from.blink && !to.blink) || (mode == ColourMode::Eight && fromBright && !toBright)) return sgrOf(to, mode);
    std::string out = "\x1b[";
    const auto add = [&](int n) {
        if (out.size() > 2) out += ';';
        appendNumber(out, n);
    };
    if (mode == ColourMode::Eight && toBright && !fromBright) add(1);
    if (fromFg != toFg) {
        if (mode == ColourMode::Sixteen)
            add((toBright ? 90 : 30) + ansiHue(toFg));
        else
            add(30 + ansiHue(toFg));
    }
    if ((from.background & 7) != (to.background & 7)) add(40 + ansiHue(to.background & 7));
    if (to.blink && !from.blink) add(5);
    out += 'm';
    return out;
}

const std::string& narrowGlyph(std::uint8_t code) {
    return narrowTable()[code];
}
const std::string& wideGlyph(std::uint8_t code) {
    return wideTable()[code];
}

std::string tooSmallNotice(TerminalSize size) {
    return "Zigzo needs a terminal of at least " + std::to_string(MinimumColumns) + " x " +
           std::to_string(MinimumRows) + "; this one is " + std::to_string(size.columns) + " x " +
           std::to_string(size.rows) + ".";
}

void ScreenRenderer::invalidate() {
    shown_ = Shown::Unknown;
    attribute_.reset();
    cursorRow_ = 0;
    cursorShown_.reset();
}

void ScreenRenderer::moveTo(std::string& out, int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, column);
    out += 'H';
    cursorRow_ = row;
    cursorColumn_ = column;
}

std::string ScreenRenderer::render(const Grid& cells, const Cursor& cursor, TerminalSize size) {
    std::string out;
    const Layout layout = layoutFor(size);

    if (layout == Layout::TooSmall) {
        if (shown_ == Shown::Notice && size == size_) return out;
        // Default colours, clear, then the notice wrapped at word boundaries to the width there is.
        out += "\x1b[0m\x1b[2J";
        if (cursorShown_ != false) out += "\x1b[?25l";
        attribute_.reset();
        cursorRow_ = 0;
        cursorShown_ = false;
        const int width = std::max(size.columns, 1);
        std::vector<std::string> lines{""};
        const std::string notice = tooSmallNotice(size);
        size_t start = 0;
        while (start < notice.size()) {
            size_t end = notice.find(' ', start);
            if (end == std::string::npos) end = notice.size();
            std::string word = notice.substr(start, end - start);
            start = end + 1;
            while (!word.empty()) {
                std::string& line = lines.back();
                const int used = static_cast<int>(line.size()) + (line.empty() ? 0 : 1);
                const auto room = static_cast<size_t>(std::max(width - used, 0));
                if (word.size() <= room) {
                    if (!line.empty()) line += ' ';
                    line += word;
                    word.clear();
                } else if (line.empty()) {
                    line = word.substr(0, room); // a word longer than the line is cut
                    word.erase(0, room);
                    lines.emplace_back();
                } else {
                    lines.emplace_back();
                }
            }
        }
        for (int row = 1; row <= std::min(size.rows, static_cast<int>(lines.size())); ++row) {
            out += "\x1b[";
            appendNumber(out, row);
            out += ";1H";
            out += lines[static_cast<size_t>(row - 1)];
        }
        cursorRow_ = 0;
        shown_ = Shown::Notice;
        size_ = size;
        return out;
    }

    const bool full = shown_ != Shown::Cells || size != size_;
    if (full) {
        // A black background first, so that on terminals that clear with it the margins are black too.
        out += "\x1b[0;40m\x1b[2J";
        attribute_.reset();
        cursorRow_ = 0;
    }
    const int cellWidth = layout == Layout::Wide ? 2 : 1;
    const int offset = (size.columns - ScreenColumns * cellWidth) / 2;
    const int rowsShown = std::min(ScreenRows, size.rows);
    const auto columnOf = [&](int column) { return offset + (column - 1) * cellWidth + 1; };

    for (int row = 1; row <= rowsShown; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const size_t index = static_cast<size_t>(cellIndex(row, column));
            const Cell& cell = cells[index];
            if (!full && cell == last_[index]) continue;
            moveTo(out, row, columnOf(column));
            if (attribute_ != cell.attribute) {
                out += attribute_ ? sgrChange(*attribute_, cell.attribute, mode_) : sgrOf(cell.attribute, mode_);
                attribute_ = cell.attribute;
            }
            out += cellWidth == 2 ? wideGlyph(cell.code) : narrowGlyph(cell.code);
            cursorColumn_ += cellWidth;
            // Without automatic wrap the cursor stays on the last column; do not guess.
            if (cursorColumn_ > size.columns) cursorRow_ = 0;
        }
    }
    last_ = cells;
    shown_ = Shown::Cells;
    size_ = size;

    const bool showCursor = cursor.visible && cursor.row >= 1 && cursor.row <= rowsShown &&
                            cursor.column >= 1 && cursor.column <= ScreenColumns;
    if (showCursor) {
        moveTo(out, cursor.row, columnOf(cursor.column));
        if (cursorShown_ != true) out += "\x1b[?25h";
        cursorShown_ = true;
    } else if (cursorShown_ != false) {
        out += "\x1b[?25l";
        cursorShown_ = false;
    }
    return out;
}

} // namespace zigzo
