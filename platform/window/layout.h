#pragma once
// Where the 640 x 400 frame goes in a window of any size. Pure.
//
// Square pixels: the largest whole factor k that fits, each frame pixel k x k, centred, the rest
// black. The PC's 4:3 shape: on a 4:3 monitor the 40-column screen's 320 x 400 font pixels were
// each 5 wide for 3 tall, so a font pixel becomes w x h whole pixels with w / h as near 5 / 3 as
// whole numbers allow: the tallest h that fits with w = round(5h / 3) (2 x 1, 3 x 2, 5 x 3, 7 x 4,
// 8 x 5, 10 x 6 ...), never filtered. A window too small for the smallest whole size gets the frame
// shrunk to fit, in the shape of its mode (16:10 or 4:3).

namespace zigzo {

enum class Aspect { SquarePixels, Pc4x3 };

struct FrameArea {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const FrameArea&, const FrameArea&) = default;
};

FrameArea frameArea(int outputWidth, int outputHeight, Aspect aspect);

// The largest whole factor of 640 x 400 that fits this space (at least 1): the window's first size.
int windowScaleFor(int spaceWidth, int spaceHeight);

} // namespace zigzo
