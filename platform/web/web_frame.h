#pragma once
// The hand-over of a frame to the page: only the cells that changed travel to the canvas, each run of
// them packed row after row, as a canvas ImageData of that size takes it. Pure.

#include "platform/raster/raster.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zigzo::web {

// `rect` clipped to the frame (FrameWidth x FrameHeight); empty when nothing of it is on the frame.
PixelRect clipToFrame(PixelRect rect);

// Copies the pixels of `rect` (clipped to the frame) out of a whole RGBA frame into `out`, row after
// row, 4 bytes a pixel, and returns the rectangle copied. `out` is resized to fit; a frame of the
// wrong size gives an empty rectangle and copies nothing.
PixelRect packRect(std::span<const std::uint8_t> frame, PixelRect rect, std::vector<std::uint8_t>& out);

// Where the raster's redrawn rectangle `rect` really differs from `shown`, the frame as the canvas
// has it: the cells of `rect` whose pixels changed, each run of them along a row of cells one
// rectangle, and a run over the same columns as one just above it joined to that one. (A step of play
// redraws the head and the score, far apart: two cells, not the box around both.) `shown` takes the
// changed pixels. While `shown` is not a whole frame (the first time) it becomes a copy of `frame` and
// the answer is `rect`, clipped. A frame of the wrong size gives nothing.
std::vector<PixelRect> changedCells(std::span<const std::uint8_t> frame, PixelRect rect,
                                    std::vector<std::uint8_t>& shown);
// The same for the cells the raster redrew (Raster::redrawnCells, row by row), so that only those
// are compared, not every cell of the box around them; the first time the answer is that box.
std::vector<PixelRect> changedCells(std::span<const std::uint8_t> frame, std::span<const int> redrawn,
                                    std::vector<std::uint8_t>& shown);

} // namespace zigzo::web
