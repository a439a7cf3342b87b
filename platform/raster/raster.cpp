/*
 * Paints a grid of character cells into an RGBA buffer and turns milliseconds into blink phases. A
 * caller gets the phase for its clock, passes it to the draw with the grid and cursor, and uploads
 * the box that comes back. The raster remembers the look it last gave each cell and repaints where
 * the look differs, so the buffer, the remembered looks and the valid flag have to change
 * together.
 */
#include "platform/raster/raster.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zigzo {

namespace {

// 70.086 frames a second, as a fraction so that every edge falls on the same millisecond every time.
constexpr std::int64_t FramesPerKilosecond = 70086;
constexpr std::int64_t MicrosecondsPerSecond = 1000000; // ms x frames per 1000 s / 10^6 = frames
constexpr std::int64_t FramesPerEdge = 8;               // the cursor flips every 8 frames, the text every 16

// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: -1 / 8 gives -1, not 0. Times before the clock's start depend on it.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

std::int64_t frameAt(std::int64_t ms) {
    return floorDiv(ms * FramesPerKilosecond, MicrosecondsPerSecond);
}

std::array<std::uint8_t, 4> rgba(int colour) {
    const std::uint32_t rgb = VgaPalette[static_cast<size_t>(colour)];
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), 255};
}

bool cursorOnScreen(const Cursor& cursor) {
    return cursor.visible && cursor.row >= 1 && cursor.row <= ScreenRows && cursor.column >= 1 &&
           cursor.column <= ScreenColumns;
}

} // namespace

BlinkPhase blinkPhaseAt(std::int64_t ms) {
    const std::int64_t frame = frameAt(ms);
    // Taking off the floored multiple keeps this in 0..31 for negative frames too: frame -1 gives
    // -1 + 32 = 31, in the hidden half, where % would give -1 and show the text.
    const std::int64_t inText = frame - floorDiv(frame, 32) * 32;
    const std::int64_t inCursor = frame - floorDiv(frame, 16) * 16;
    return {inText < 16, inCursor < 8};
}

std::int64_t nextBlinkEdgeMs(std::int64_t ms) {
    // Both phases flip at multiples of 8 frames, and the + 1 puts the edge strictly after `ms`:
    // 100 ms is frame 7, so the edge is frame 8, and 8000000 / 70086 = 114.15 rounds up to 115.
    const std::int64_t edgeFrame = (floorDiv(frameAt(ms), FramesPerEdge) + 1) * FramesPerEdge;
    // The first millisecond whose frame count reaches edgeFrame: ceil(edgeFrame * 10^6 / 70086).
    return -floorDiv(-edgeFrame * MicrosecondsPerSecond, FramesPerKilosecond);
}

std::optional<std::int64_t> msToBlinkEdge(const Grid& cells, const Cursor& cursor, std::int64_t nowMs) {
    const bool blinks =
        cursorOnScreen(cursor) ||
        std::any_of(cells.begin(), cells.end(), [](const Cell& cell) { return cell.attribute.blink; });
    if (!blinks) return std::nullopt;
    return nextBlinkEdgeMs(nowMs) - nowMs;
}

Raster::Raster(Font font, CellWidth cellWidth)
    : font_(std::move(font)), cellWidth_(cellWidth),
      frame_(static_cast<size_t>(frameWidthOf(cellWidth)) * FrameHeight * 4) {
    // drawCell indexes the glyph rows by code without a bounds check, so the size must be exactly
    // 256 x 16 here.
    if (font_.width != 8 || font_.height != CellPixelHeight ||
        font_.rows.size() != static_cast<size_t>(256 * CellPixelHeight))
        throw FontError("the screen needs an 8 x 16 font of 256 glyphs");
}

void Raster::setCellWidth(CellWidth cellWidth) {
    if (cellWidth == cellWidth_) return;
    cellWidth_ = cellWidth;
    frame_.assign(static_cast<size_t>(width()) * FrameHeight * 4, 0);
    // The remembered looks describe cells of the old width; without this, unchanged cells would be
    // skipped and stay black in the cleared frame.
    valid_ = false;
}

PixelRect Raster::draw(const Grid& cells, const Cursor& cursor, BlinkPhase phase) {
    // -1 matches no index, so a hidden or off-screen cursor underlines nothing.
    const int cursorIndex = cursorOnScreen(cursor) ? cellIndex(cursor.row, cursor.column) : -1;
    int top = ScreenRows, bottom = -1, left = ScreenColumns, right = -1;
    redrawn_.clear();
    for (int index = 0; index < ScreenRows * ScreenColumns; ++index) {
        const Cell& cell = cells[static_cast<size_t>(index)];
        // The phases are folded into the look, so a flip leaves a steady cell equal to what was
        // drawn and it is skipped.
        const Look look{cell, !cell.attribute.blink || phase.textShown,
                        index == cursorIndex && phase.cursorShown};
        Look& drawn = drawn_[static_cast<size_t>(index)];
        if (valid_ && drawn == look) continue;
        drawCell(index, look);
        drawn = look;
        redrawn_.push_back(index);
        const int row = index / ScreenColumns, column = index % ScreenColumns;
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, column);
        right = std::max(right, column);
    }
    valid_ = true;
    if (bottom < 0) return {};
    const int cellWidth = cellPixelWidthOf(cellWidth_);
    return {left * cellWidth, top * CellPixelHeight, (right - left + 1) * cellWidth,
            (bottom - top + 1) * CellPixelHeight};
}

void Raster::drawCell(int index, const Look& look) {
    const Attribute& attribute = look.cell.attribute;
    const auto ink = rgba(attribute.foreground & 15);
    const auto paper = rgba(attribute.background & 7);
    const int frameWidth = width();
    const int dots = cellWidth_ == CellWidth::NineDots ? 9 : 8;
    const int x0 = index % ScreenColumns * cellPixelWidthOf(cellWidth_);
    const int y0 = index / ScreenColumns * CellPixelHeight;
    const std::uint8_t code = look.cell.code;
    const std::uint8_t* glyph = font_.rows.data() + static_cast<size_t>(code) * CellPixelHeight;
    const bool lineDrawing = code >= 0xC0 && code <= 0xDF; // their 9th dot repeats the 8th
    for (int y = 0; y < CellPixelHeight; ++y) {
        const bool underline = look.underline && y >= CursorFirstLine && y <= CursorLastLine;
        // A hidden glyph is a row of zeros, all paper; the underline below still wins over it.
        const int row = look.glyphShown ? glyph[y] : 0;
        // Nine bits, the leftmost dot highest.
        const int bits = underline ? 0x1FF : row << 1 | (lineDrawing ? row & 1 : 0);
        std::uint8_t* out = frame_.data() + (static_cast<size_t>(y0 + y) * frameWidth + x0) * 4;
        for (int x = 0; x < dots; ++x) {
            // x = 0 tests bit 8, the font's bit 7 moved up by one, and x = 8 tests bit 0, the
            // ninth dot, which an 8-dot cell never reaches.
            const auto& colour = (bits >> (8 - x) & 1) ? ink : paper;
            std::memcpy(out, colour.data(), 4);
            std::memcpy(out + 4, colour.data(), 4);
            out += 8;
        }
    }
}

} // namespace zigzo
