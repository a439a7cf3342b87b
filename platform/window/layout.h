#pragma once
// Where the frame (640 x 400, or 720 x 400 with 9-dot cells) goes in a window of any size. Pure.
//
// Square pixels: the largest whole factor k that fits, each frame pixel k x k, centred, the rest
// black. The PC's 4:3 shape: a 4:3 monitor showed the 40-column screen's 320 (or 360) x 400 font
// dots across its whole face, so the frame is drawn within 2 % of 4:3, never filtered (each dot is
// whole window pixels, or rows and columns of two neighbouring widths spread evenly). Of the sizes
// that fit, the one with whole pixels per dot in both directions is taken (5 x 3 for 8-dot cells,
// 3 x 2 for 9-dot ones, 1.35:1) while it is at least 3/4 as wide as the largest 4:3 that fits; else
// whole pixels in one direction on the same terms; else the largest 4:3 that fits. A window too small
// for one pixel per dot gets the frame shrunk to fit, in the shape of its mode (16:10 or 4:3).
//
// Or 4:3 in whole pixels, for a player who wants every dot and line the same size: w x h window
// pixels per font dot, the tallest that fits and, of those, the shape nearest 4:3 (5 x 3 is 4:3
// exactly; at 1920 x 1080, 3 x 2 is 1.20:1). shapeNote() says how far from 4:3 that is.

#include "platform/raster/raster.h"

#include <string>

namespace zigzo {

// F10 goes through them in this order.
enum class Aspect { SquarePixels, Pc4x3, Pc4x3WholePixels };

struct FrameArea {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const FrameArea&, const FrameArea&) = default;
};

FrameArea frameArea(int outputWidth, int outputHeight, Aspect aspect, int frameWidth = FrameWidth);

// What the window shows of its shape, for its title: nothing with square pixels, "4:3" in the exact
// shape, "4:3 in whole pixels, 1.20:1 (10 % narrower)" for a frame of that size in whole pixels.
std::string shapeNote(Aspect aspect, const FrameArea& frame);

// The largest whole factor of the frame that fits this space (at least 1): the window's first size.
int windowScaleFor(int spaceWidth, int spaceHeight, int frameWidth = FrameWidth);

struct WindowSize {
    int width = 0, height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
// The window for the frame at whole factor `scale` (from 1): the frame times the scale with square
// pixels; in 4:3, 400 x scale rows and as wide as 4:3 asks, never narrower than the frame.
WindowSize windowSizeFor(int scale, Aspect aspect, int frameWidth = FrameWidth);
// The whole factor of a window of this size: its rows of 400 (at least 1).
int scaleOfWindow(int width, int height, Aspect aspect, int frameWidth = FrameWidth);

} // namespace zigzo
