#include "platform/window/layout.h"

#include "platform/raster/raster.h"

#include <algorithm>
#include <cmath>

namespace zigzo {

namespace {

constexpr int FontPixelsAcross = FrameWidth / 2; // each font pixel is two frame pixels wide

} // namespace

FrameArea frameArea(int outputWidth, int outputHeight, Aspect aspect) {
    if (outputWidth <= 0 || outputHeight <= 0) return {};
    int width = 0, height = 0;
    if (aspect == Aspect::SquarePixels) {
        const int k = std::min(outputWidth / FrameWidth, outputHeight / FrameHeight);
        width = FrameWidth * k;
        height = FrameHeight * k;
    } else {
        for (int h = outputHeight / FrameHeight; h >= 1 && width == 0; --h) {
            const int w = (5 * h + 1) / 3; // round(5h / 3)
            if (FontPixelsAcross * w <= outputWidth) {
                width = FontPixelsAcross * w;
                height = FrameHeight * h;
            }
        }
    }
    if (width == 0) {
        const double shapeHeight = aspect == Aspect::SquarePixels ? FrameHeight : FrameWidth * 3.0 / 4.0;
        const double scale = std::min(outputWidth / double{FrameWidth}, outputHeight / shapeHeight);
        width = std::max(1, static_cast<int>(FrameWidth * scale));
        height = std::max(1, static_cast<int>(shapeHeight * scale));
    }
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

int windowScaleFor(int spaceWidth, int spaceHeight) {
    return std::max(1, std::min(spaceWidth / FrameWidth, spaceHeight / FrameHeight));
}

} // namespace zigzo
