#include "platform/window/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zigzo {

namespace {

struct Size {
    int width = 0, height = 0;
};

// Within 2 % of 4:3: |3w - 4h| <= 2 % of 4h.
bool nearFourThirds(int width, int height) {
    return std::abs(3 * width - 4 * height) * 50 <= 4 * height;
}

// 4:3 as near as whole pixels go, from one side.
int heightForWidth(int width) {
    return (3 * width + 2) / 4;
}
int widthForHeight(int height) {
    return (4 * height + 1) / 3;
}

Size pc4x3(int outputWidth, int outputHeight, int frameWidth) {
    const int dots = frameWidth / 2; // font dots across: each is two frame pixels wide
    // The largest 4:3 that fits, with at least one pixel per dot each way.
    const int largestWidth = std::min(outputWidth, 4 * outputHeight / 3);
    Size largest{largestWidth, std::min(outputHeight, heightForWidth(largestWidth))};
    if (largest.width < dots || largest.height < FrameHeight) return {};
    const auto wideEnough = [&](Size size) { return size.width > 0 && 4 * size.width >= 3 * largest.width; };

    // Whole pixels per dot both ways: w x h, the tallest first.
    for (int h = outputHeight / FrameHeight; h >= 1; --h) {
        Size best;
        for (int w = 1; dots * w <= outputWidth; ++w)
            if (nearFourThirds(dots * w, FrameHeight * h)) best = {dots * w, FrameHeight * h};
        if (wideEnough(best)) return best;
    }
    // Whole pixels one way: whole columns (w per dot) or whole rows (h per row), the wider.
    Size columns, rows;
    for (int w = outputWidth / dots; w >= 1 && columns.width == 0; --w)
        if (const int height = heightForWidth(dots * w); height <= outputHeight && height >= FrameHeight)
            columns = {dots * w, height};
    for (int h = outputHeight / FrameHeight; h >= 1 && rows.width == 0; --h)
        if (const int width = widthForHeight(FrameHeight * h); width <= outputWidth && width >= dots)
            rows = {width, FrameHeight * h};
    const Size wider = columns.width >= rows.width ? columns : rows;
    if (wideEnough(wider)) return wider;
    return largest;
}

// Whole window pixels per font dot both ways: the most rows that fit, and of those the width
// nearest 4:3 (by ratio, so 20 % too wide and 1/1.2 too narrow count the same).
Size pc4x3Whole(int outputWidth, int outputHeight, int frameWidth) {
    const int dots = frameWidth / 2;
    const int h = outputHeight / FrameHeight;
    if (h < 1 || outputWidth < dots) return {};
    Size best;
    double bestDistance = 0;
    for (int w = 1; dots * w <= outputWidth; ++w) {
        const double distance = std::abs(std::log(3.0 * dots * w / (4.0 * FrameHeight * h)));
        if (best.width == 0 || distance < bestDistance - 1e-9) {
            best = {dots * w, FrameHeight * h};
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

std::string shapeNote(Aspect aspect, const FrameArea& frame) {
    if (aspect == Aspect::SquarePixels) return "";
    if (aspect == Aspect::Pc4x3) return "4:3";
    std::string note = "4:3 in whole pixels";
    if (frame.width <= 0 || frame.height <= 0) return note;
    const double ratio = static_cast<double>(frame.width) / frame.height;
    const long percent = std::lround((ratio * 3.0 / 4.0 - 1.0) * 100.0);
    char shape[64];
    if (percent == 0)
        std::snprintf(shape, sizeof shape, ", %.2f:1", ratio);
    else
        std::snprintf(shape, sizeof shape, ", %.2f:1 (%ld %% %s)", ratio, std::labs(percent),
                      percent > 0 ? "wider" : "narrower");
    return note + shape;
}

FrameArea frameArea(int outputWidth, int outputHeight, Aspect aspect, int frameWidth) {
    if (outputWidth <= 0 || outputHeight <= 0 || frameWidth <= 0) return {};
    Size size;
    if (aspect == Aspect::SquarePixels) {
        const int k = std::min(outputWidth / frameWidth, outputHeight / FrameHeight);
        size = {frameWidth * k, FrameHeight * k};
    } else if (aspect == Aspect::Pc4x3) {
        size = pc4x3(outputWidth, outputHeight, frameWidth);
    } else {
        size = pc4x3Whole(outputWidth, outputHeight, frameWidth);
    }
    if (size.width == 0) {
        const double shapeHeight = aspect == Aspect::SquarePixels ? FrameHeight : frameWidth * 3.0 / 4.0;
        const double scale = std::min(outputWidth / double(frameWidth), outputHeight / shapeHeight);
        size = {std::max(1, static_cast<int>(frameWidth * scale)),
                std::max(1, static_cast<int>(shapeHeight * scale))};
    }
    return {(outputWidth - size.width) / 2, (outputHeight - size.height) / 2, size.width, size.height};
}

int windowScaleFor(int spaceWidth, int spaceHeight, int frameWidth) {
    return std::max(1, std::min(spaceWidth / frameWidth, spaceHeight / FrameHeight));
}

WindowSize windowSizeFor(int scale, Aspect aspect, int frameWidth) {
    scale = std::max(scale, 1);
    const int height = FrameHeight * scale;
    if (aspect == Aspect::SquarePixels) return {frameWidth * scale, height};
    return {std::max(frameWidth, widthForHeight(height)), height};
}

int scaleOfWindow(int width, int height, Aspect aspect, int frameWidth) {
    const int byHeight = height / FrameHeight;
    const int byWidth =
        aspect == Aspect::SquarePixels ? width / frameWidth : (3 * width + 3) / (4 * FrameHeight);
    return std::max(1, std::min(byHeight, byWidth));
}

} // namespace zigzo
