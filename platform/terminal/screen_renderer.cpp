#include "platform/terminal/screen_renderer.h"

#include "console/cp437.h"
#include "console/palette.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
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
                wide.assign(1, ' ').append(
                    FullBlock); // right half: its right column (not " " + ...: GCC 12's -Wrestrict)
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

// Code page 437 in printable ASCII, 32 codes a line; see asciiGlyph.
constexpr std::string_view AsciiTable = " @@v*&^.ooomf~~*><|!PS-|^v><L-^v"  //   0- 31: symbols
                                        " !\"#$%&'()*+,-./0123456789:;<=>?" //  32- 63
                                        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_" //  64- 95
                                        "`abcdefghijklmnopqrstuvwxyz{|}~^"  //  96-127: 127 is a house
                                        "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 128-159: letters
                                        "aiounNao?--//!<>:%#|++++++|+++++"  // 160-191: shades, boxes
                                        "++++-++++++++-+++++++++++++#####"  // 192-223: boxes, blocks
                                        "aBGpSsutFOOd8fen=+><()/~o..vn2* "; // 224-255: Greek, maths
static_assert(AsciiTable.size() == 256);

// The colour number of a PC colour in an SGR sequence: 30-37 and 90-97 for foregrounds (add 10
// for backgrounds), or the 24-bit form 38;2;r;g;b (48;2;r;g;b).
void appendColour(std::string& out, int pcColour, bool background, ColourMode mode) {
    if (mode == ColourMode::Direct) {
        const Rgb rgb = vgaRgb(pcColour);
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, rgb.red);
        out += ';';
        appendNumber(out, rgb.green);
        out += ';';
        appendNumber(out, rgb.blue);
        return;
    }
    const bool bright = pcColour >= 8 && mode == ColourMode::Sixteen;
    appendNumber(out, (background ? 40 : bright ? 90 : 30) + ansiHue(pcColour));
}

} // namespace

Layout layoutFor(TerminalSize size) {
    if (size.columns < MinimumColumns || size.rows < MinimumRows) return Layout::TooSmall;
    return size.columns >= WideColumns ? Layout::Wide : Layout::Narrow;
}

int topRowFor(const Grid& cells, TerminalSize size) {
    if (size.rows >= PrintAreaRows) return 1;
    for (int column = 1; column <= ScreenColumns; ++column) {
        const Cell& cell = cells[static_cast<size_t>(cellIndex(PrintAreaRows, column))];
        const bool blank = cell.code == 0 || cell.code == ' ' || cell.code == 255;
        if (!blank || (cell.attribute.background & 7) != 0) return 2;
    }
    return 1;
}

int ansiHue(int pcColour) {
    return ((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2);
}

std::string sgrOf(Attribute attribute, ColourMode mode) {
    const int foreground = attribute.foreground & 15;
    std::string out = "\x1b[0;";
    if (mode == ColourMode::Eight && foreground >= 8) out += "1;";
    appendColour(out, foreground, false, mode);
    out += ';';
    appendColour(out, attribute.background & 7, true, mode);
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
    if ((from.blink && !to.blink) || (mode == ColourMode::Eight && fromBright && !toBright))
        return sgrOf(to, mode);
    std::string out = "\x1b[";
    const auto add = [&](int n) {
        if (out.size() > 2) out += ';';
        appendNumber(out, n);
    };
    const auto addColour = [&](int pcColour, bool background) {
        if (out.size() > 2) out += ';';
        appendColour(out, pcColour, background, mode);
    };
    if (mode == ColourMode::Eight && toBright && !fromBright) add(1);
    if (fromFg != toFg) addColour(toFg, false);
    if ((from.background & 7) != (to.background & 7)) addColour(to.background & 7, true);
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

char asciiGlyph(std::uint8_t code) {
    return AsciiTable[code];
}

std::optional<char> lineDrawingGlyph(std::uint8_t code, const LineDrawing& set) {
    if (!set.usable()) return std::nullopt;
    if (code >= 176 && code <= 178 && set.checkerboard) return 'a';
    if (code >= 219 && code <= 223 && set.block) return '0';
    return std::nullopt;
}

std::string tooSmallNotice(TerminalSize size) {
    return "Zigzo needs a terminal of at least " + std::to_string(MinimumColumns) + " x " +
           std::to_string(MinimumRows) + "; this one is " + std::to_string(size.columns) + " x " +
           std::to_string(size.rows) + ".";
}

ScreenRenderer::ScreenRenderer(const TerminalLooks& looks) : looks_(looks) {
    if (looks_.charset != Charset::Ascii) return;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        const auto fromSet = lineDrawingGlyph(c, looks_.lineDrawing);
        const char glyph = fromSet.value_or(asciiGlyph(c));
        const auto at = static_cast<size_t>(code);
        inLineDrawing_[at] = fromSet.has_value();
        asciiNarrow_[at] = std::string(1, glyph);
        // As in the wide Unicode form: blocks fill both columns, half blocks their half.
        if (c == 221)
            asciiWide_[at] = std::string{glyph, ' '};
        else if (c == 222)
            asciiWide_[at] = std::string{' ', glyph};
        else
            asciiWide_[at] = std::string{glyph, isBlock(c) ? glyph : ' '};
    }
}

ScreenRenderer::Glyph ScreenRenderer::glyphOf(std::uint8_t code, int cellWidth) const {
    if (looks_.charset == Charset::Ascii)
        return {cellWidth == 2 ? asciiWide_[code] : asciiNarrow_[code], inLineDrawing_[code]};
    return {cellWidth == 2 ? wideGlyph(code) : narrowGlyph(code), false};
}

void ScreenRenderer::switchLineDrawing(std::string& out, bool on) {
    if (on == lineDrawingOn_) return;
    out += on ? looks_.lineDrawing.on : looks_.lineDrawing.off;
    lineDrawingOn_ = on;
}

void ScreenRenderer::invalidate() {
    shown_ = Shown::Unknown;
    attribute_.reset();
    cursorRow_ = 0;
    cursorShown_.reset();
}

void ScreenRenderer::setStatus(std::string_view line) {
    std::string safe(line);
    for (char& c : safe)
        if (c < ' ' || c > '~') c = '?';
    if (safe == status_) return;
    status_ = std::move(safe);
    statusDrawn_ = false;
}

int ScreenRenderer::statusRoom(TerminalSize size) {
    const Layout layout = layoutFor(size);
    if (layout == Layout::TooSmall || size.rows <= ScreenRows) return 0;
    return layout == Layout::Wide ? WideColumns : ScreenColumns;
}

// On the line below row 25, from the grid's first column and as wide as the grid, light grey on
// black.
void ScreenRenderer::drawStatus(std::string& out, const Frame& frame) {
    const int room = statusRoom(frame.size);
    if (statusDrawn_ || room == 0) return;
    moveTo(out, frame.lineOf(ScreenRows) + 1, frame.columnOf(1));
    const Attribute grey{7, 0, false};
    if (attribute_ != grey) {
        out += attribute_ ? sgrChange(*attribute_, grey, looks_.colours) : sgrOf(grey, looks_.colours);
        attribute_ = grey;
    }
    switchLineDrawing(out, false);
    // Blanks after it over what a longer line left (not an erase: where the line reaches the last
    // column, the cursor stands on it and would erase it).
    std::string text = status_.substr(0, static_cast<size_t>(room));
    text.resize(static_cast<size_t>(room), ' ');
    out += text;
    cursorColumn_ += room;
    if (cursorColumn_ > frame.size.columns) cursorRow_ = 0; // without wrap: do not guess
    statusDrawn_ = true;
}

void ScreenRenderer::moveTo(std::string& out, int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    std::string absolute = "\x1b[";
    appendNumber(absolute, row);
    absolute += ';';
    appendNumber(absolute, column);
    absolute += 'H';
    // From a known place a relative move (CUU, CUD, CUF, CUB: ESC [ n A / B / C / D) may be shorter,
    // as it is for the head of the zigzo moving on from where the last one was drawn.
    std::string relative;
    const auto step = [&](int by, char forward, char back) {
        if (by == 0) return;
        relative += "\x1b[";
        if (std::abs(by) != 1) appendNumber(relative, std::abs(by));
        relative += by > 0 ? forward : back;
    };
    if (cursorRow_ != 0) {
        step(row - cursorRow_, 'B', 'A');
        step(column - cursorColumn_, 'C', 'D');
    }
    out += cursorRow_ != 0 && relative.size() < absolute.size() ? relative : absolute;
    cursorRow_ = row;
    cursorColumn_ = column;
}

void ScreenRenderer::drawCell(std::string& out, const Cell& cell, int index, const Frame& frame) {
    moveTo(out, frame.lineOf(index / ScreenColumns + 1), frame.columnOf(index % ScreenColumns + 1));
    if (attribute_ != cell.attribute) {
        out += attribute_ ? sgrChange(*attribute_, cell.attribute, looks_.colours)
                          : sgrOf(cell.attribute, looks_.colours);
        attribute_ = cell.attribute;
    }
    const Glyph glyph = glyphOf(cell.code, frame.cellWidth);
    switchLineDrawing(out, glyph.lineDrawing);
    out += glyph.bytes;
    cursorColumn_ += frame.cellWidth;
    // Without automatic wrap the cursor stays on the last column; do not guess.
    if (cursorColumn_ > frame.size.columns) cursorRow_ = 0;
}

void ScreenRenderer::drawCells(std::string& out, const Grid& cells, const std::vector<int>& changed,
                               const Frame& frame) {
    const auto cellAt = [&](int index) -> const Cell& { return cells[static_cast<size_t>(index)]; };
    // In the order of the screen; and for a few changes also with the cells of the colour the
    // terminal writes with first, which saves a colour change where a step touches cells of two
    // colours (the head and the score), and whichever is shorter is sent.
    if (!attribute_ || changed.size() > 16) {
        for (int index : changed)
            drawCell(out, cellAt(index), index, frame);
        return;
    }
    const Pen start{attribute_, cursorRow_, cursorColumn_, lineDrawingOn_};
    std::string inOrder;
    for (int index : changed)
        drawCell(inOrder, cellAt(index), index, frame);
    const Pen afterInOrder{attribute_, cursorRow_, cursorColumn_, lineDrawingOn_};

    attribute_ = start.attribute;
    cursorRow_ = start.row;
    cursorColumn_ = start.column;
    lineDrawingOn_ = start.lineDrawing;
    std::string penFirst;
    for (bool samePen : {true, false})
        for (int index : changed)
            if ((cellAt(index).attribute == *start.attribute) == samePen)
                drawCell(penFirst, cellAt(index), index, frame);
    if (penFirst.size() < inOrder.size()) {
        out += penFirst;
        return;
    }
    out += inOrder;
    attribute_ = afterInOrder.attribute;
    cursorRow_ = afterInOrder.row;
    cursorColumn_ = afterInOrder.column;
    lineDrawingOn_ = afterInOrder.lineDrawing;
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

    const int top = topRowFor(cells, size);
    const bool full = shown_ != Shown::Cells || size != size_ || top != top_;
    if (full) {
        // A black background first, so that on terminals that clear with it the margins are black too.
        out += "\x1b[0;";
        appendColour(out, 0, true, looks_.colours);
        out += "m\x1b[2J";
        attribute_.reset();
        cursorRow_ = 0;
        // Whatever the terminal was left with: the line-drawing set prepared and switched out.
        if (looks_.charset == Charset::Ascii && looks_.lineDrawing.usable()) {
            out += looks_.lineDrawing.prepare;
            out += looks_.lineDrawing.off;
        }
        lineDrawingOn_ = false;
    }
    const Frame frame{size, top, layout == Layout::Wide ? 2 : 1};
    const int bottom = std::min(ScreenRows, top + size.rows - 1);

    // Most renders of play change nothing (the game prints the score and the head again every
    // tick): the same bytes as last time are told at once, without a look at each cell.
    const bool same = !full && std::memcmp(cells.data(), last_.data(), sizeof(Grid)) == 0;
    std::vector<int> changed;
    for (int row = top; row <= bottom && !same; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const int index = cellIndex(row, column);
            if (full || cells[static_cast<size_t>(index)] != last_[static_cast<size_t>(index)])
                changed.push_back(index);
        }
    }
    drawCells(out, cells, changed, frame);
    if (full) statusDrawn_ = status_.empty();
    drawStatus(out, frame);
    switchLineDrawing(out, false); // between renders the terminal always writes plain characters
    if (!same) last_ = cells;
    shown_ = Shown::Cells;
    size_ = size;

    top_ = top;

    const bool showCursor = cursor.visible && cursor.row >= top && cursor.row <= bottom &&
                            cursor.column >= 1 && cursor.column <= ScreenColumns;
    if (showCursor) {
        moveTo(out, frame.lineOf(cursor.row), frame.columnOf(cursor.column));
        if (cursorShown_ != true) out += "\x1b[?25h";
        cursorShown_ = true;
    } else if (cursorShown_ != false) {
        out += "\x1b[?25l";
        cursorShown_ = false;
    }
    return out;
}

} // namespace zigzo
