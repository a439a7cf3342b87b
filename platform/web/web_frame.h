#pragma once
// The hand-over of a frame to the page: only the rectangle the raster redrew travels to the canvas,
// packed row after row, as a canvas ImageData of that size takes it. Pure.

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

} // namespace zigzo::web
