#pragma once
// The 40 x 25 text screen in pixels, as the PC's 40-column mode shows it: each cell one glyph of an
// 8 x 16 font with every font pixel drawn two pixels wide, in the 16 colours of the VGA palette, with
// blinking text and the underline cursor. Pure: the window and the web page upload the frame it keeps.
// Cells are 8 dots wide (a 640 x 400 frame), or 9 as the VGA itself draws this mode (720 x 400): the
// 9th dot copies the 8th for the line-drawing codes C0h-DFh, so their lines join the next cell, and
// is blank for every other code.
//
//   Raster raster(loadFontFile());
//   PixelRect changed = raster.draw(cells, cursor, blinkPhaseAt(nowMs));
//   if (!changed.empty()) upload(raster.pixels(), changed);

#include "console/cells.h"
#include "console/palette.h" // VgaPalette: the colours of the pixels
#include "platform/raster/psf.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zigzo {

inline constexpr int CellPixelWidth = 16, CellPixelHeight = 16;   // each font pixel two wide
inline constexpr int FrameWidth = ScreenColumns * CellPixelWidth; // 640
inline constexpr int FrameHeight = ScreenRows * CellPixelHeight;  // 400

enum class CellWidth { EightDots, NineDots };
// A cell's width in frame pixels, and the frame's: 16 and 640 for 8 dots, 18 and 720 for 9.
constexpr int cellPixelWidthOf(CellWidth width) {
    return width == CellWidth::NineDots ? 18 : CellPixelWidth;
}
constexpr int frameWidthOf(CellWidth width) {
    return ScreenColumns * cellPixelWidthOf(width);
}
// The VGA's text cursor: scan lines 13 and 14 of the 16 of a cell, line 15 left clear.
inline constexpr int CursorFirstLine = 13, CursorLastLine = 14;

struct BlinkPhase {
    bool textShown = true;
    bool cursorShown = true;
    friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};

// VGA: 70.086 frames a second; blinking text shows for the first 16 of every 32 frames, the cursor
// for the first 8 of every 16. Milliseconds from any fixed start (a monotonic clock), within about
// 4000 years of it either way.
BlinkPhase blinkPhaseAt(std::int64_t ms);
// The first ms > `ms` at which either phase flips.
std::int64_t nextBlinkEdgeMs(std::int64_t ms);

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// How long from `nowMs` a backend that waits must wake for the next blink edge: while the screen
// shows a blinking cell or the cursor, the milliseconds to that edge; nothing while it shows neither.
std::optional<std::int64_t> msToBlinkEdge(const Grid& cells, const Cursor& cursor, std::int64_t nowMs);

class Raster {
  public:
    // Throws FontError unless the font is 8 x 16 with 256 glyphs.
    explicit Raster(Font font, CellWidth cellWidth = CellWidth::EightDots);

    // Cells of the other width: the frame takes its new size, and the next draw draws everything.
    void setCellWidth(CellWidth cellWidth);
    CellWidth cellWidth() const { return cellWidth_; }
    int width() const { return frameWidthOf(cellWidth_); } // FrameWidth, or 720 for 9-dot cells
    int height() const { return FrameHeight; }

    // Draws what changed since the last draw (everything the first time, or after invalidate()):
    // a cell whose code or attribute changed, a blinking cell whose phase flipped, the cursor's cell
    // when the cursor moved, showed, hid or blinked. Returns the bounding box of the pixels redrawn
    // (empty when nothing changed).
    //
    // A cell shows its glyph's pixels in its foreground colour (0-15) and the rest in its background
    // (0-7); a blinking cell in the hidden phase shows only its background. The cursor, while visible
    // and phase.cursorShown, is scan lines 13 and 14 of its cell (all its width) in the cell's
    // foreground colour; a cursor outside the screen is not drawn.
    PixelRect draw(const Grid& cells, const Cursor& cursor, BlinkPhase phase);
    void invalidate() { valid_ = false; }
    // The cells the last draw redrew (indices as cellIndex gives them), row by row: a step of play
    // redraws two cells far apart, and a backend that hands over cells looks at those two only.
    const std::vector<int>& redrawnCells() const { return redrawn_; }

    // width() x height() pixels, row-major, 4 bytes each in memory order R, G, B, A (A = 255):
    // SDL_PIXELFORMAT_RGBA32 and a canvas ImageData take it as it is.
    const std::uint8_t* pixels() const { return frame_.data(); }
    std::span<const std::uint8_t> frame() const { return frame_; } // width() * height() * 4 bytes

    const Font& font() const { return font_; }

  private:
    // What one cell looks like on the frame; a cell is redrawn when this changes.
    struct Look {
        Cell cell;
        bool glyphShown = true;
        bool underline = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    void drawCell(int index, const Look& look);

    Font font_;
    CellWidth cellWidth_;
    std::vector<std::uint8_t> frame_;
    std::array<Look, ScreenRows * ScreenColumns> drawn_{};
    std::vector<int> redrawn_;
    bool valid_ = false;
};

} // namespace zigzo
