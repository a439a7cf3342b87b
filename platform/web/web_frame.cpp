/*
 * Turns a new RGBA frame into the few rectangles the canvas still lacks, and packs the pixels of
 * such a rectangle. One changedCells makes cell indices of a pixel rectangle and passes them to
 * the other, which compares cell by cell and joins what changed. The state between calls is the
 * caller's `shown`: the same vector has to come back with each frame, because a changed cell is
 * copied into it as soon as it is found.
 */
#include "platform/web/web_frame.h"

#include <algorithm>
#include <cstring>

namespace zigzo::web {

// The right and bottom edges come from the unclipped x and y, so what is cut off on the left also
// shortens the width: {-5, -3, 10, 10} gives edges 0, 0, 5, 7. A negative size counts as 0.
PixelRect clipToFrame(PixelRect rect) {
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    const int right = std::min(rect.x + std::max(rect.width, 0), FrameWidth);
    const int bottom = std::min(rect.y + std::max(rect.height, 0), FrameHeight);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

PixelRect packRect(std::span<const std::uint8_t> frame, PixelRect rect, std::vector<std::uint8_t>& out) {
    constexpr size_t Stride = static_cast<size_t>(FrameWidth) * 4;
    rect = clipToFrame(rect);
    if (frame.size() != Stride * FrameHeight || rect.empty()) {
        // Cleared, so that a reused buffer does not keep the pixels of an earlier call.
        out.clear();
        return {};
    }
    const size_t rowBytes = static_cast<size_t>(rect.width) * 4;
    out.resize(rowBytes * static_cast<size_t>(rect.height));
    for (int row = 0; row < rect.height; ++row) {
        const size_t from = static_cast<size_t>(rect.y + row) * Stride + static_cast<size_t>(rect.x) * 4;
        std::memcpy(out.data() + static_cast<size_t>(row) * rowBytes, frame.data() + from, rowBytes);
    }
    return rect;
}

std::vector<PixelRect> changedCells(std::span<const std::uint8_t> frame, PixelRect rect,
                                    std::vector<std::uint8_t>& shown) {
    constexpr size_t Stride = static_cast<size_t>(FrameWidth) * 4;
    rect = clipToFrame(rect);
    if (frame.size() != Stride * FrameHeight || rect.empty()) return {};
    // `shown` takes the whole frame though only `rect` is answered, so what lies outside `rect`
    // counts as shown from here on.
    if (shown.size() != frame.size()) {
        shown.assign(frame.begin(), frame.end());
        return {rect};
    }
    std::vector<int> cells;
    // The first cell is rounded down and the last up, so a cell only partly covered is compared
    // whole: x 600, width 40 gives columns 37 to 39.
    for (int row = rect.y / CellPixelHeight;
         row < (rect.y + rect.height + CellPixelHeight - 1) / CellPixelHeight; ++row)
        for (int column = rect.x / CellPixelWidth;
             column < (rect.x + rect.width + CellPixelWidth - 1) / CellPixelWidth; ++column)
            cells.push_back(row * ScreenColumns + column);
    return changedCells(frame, cells, shown);
}

// Ascending indices give the fewest rectangles. A repeated index is harmless: by its second turn
// the cell equals `shown`.
std::vector<PixelRect> changedCells(std::span<const std::uint8_t> frame, std::span<const int> redrawn,
                                    std::vector<std::uint8_t>& shown) {
    constexpr size_t Stride = static_cast<size_t>(FrameWidth) * 4;
    constexpr size_t CellRowBytes = static_cast<size_t>(CellPixelWidth) * 4;
    constexpr int Cells = ScreenRows * ScreenColumns;
    if (frame.size() != Stride * FrameHeight) return {};
    if (shown.size() != frame.size()) {
        int top = ScreenRows, bottom = -1, left = ScreenColumns, right = -1;
        for (const int index : redrawn) {
            if (index < 0 || index >= Cells) continue;
            top = std::min(top, index / ScreenColumns);
            bottom = std::max(bottom, index / ScreenColumns);
            left = std::min(left, index % ScreenColumns);
            right = std::max(right, index % ScreenColumns);
        }
        // With no valid index `shown` stays as it was, and the next call is still the first.
        if (bottom < 0) return {};
        shown.assign(frame.begin(), frame.end());
        return {{left * CellPixelWidth, top * CellPixelHeight, (right - left + 1) * CellPixelWidth,
                 (bottom - top + 1) * CellPixelHeight}};
    }
    auto offset = [&](int index, int line) {
        return static_cast<size_t>(index / ScreenColumns * CellPixelHeight + line) * Stride +
               static_cast<size_t>(index % ScreenColumns) * CellRowBytes;
    };
    // Compares one cell with what is shown, and takes it into `shown` when it differs.
    auto cellChanged = [&](int index) {
        bool changed = false;
        for (int line = 0; line < CellPixelHeight && !changed; ++line) {
            const size_t at = offset(index, line);
            changed = std::memcmp(frame.data() + at, shown.data() + at, CellRowBytes) != 0;
        }
        if (changed)
            for (int line = 0; line < CellPixelHeight; ++line) {
                const size_t at = offset(index, line);
                std::memcpy(shown.data() + at, frame.data() + at, CellRowBytes);
            }
        return changed;
    };

    std::vector<PixelRect> rects;
    for (size_t i = 0; i < redrawn.size();) {
        const int first = redrawn[i++];
        if (first < 0 || first >= Cells || !cellChanged(first)) continue;
        // A run: the next cells of the same row, as long as they were redrawn and changed.
        int end = first + 1;
        // cellChanged comes last because it writes to `shown`: a cell taken there but left out of
        // the run would never reach the canvas. The column test ends a run at the row's end and
        // also keeps `end` below Cells.
        while (i < redrawn.size() && redrawn[i] == end && end % ScreenColumns != 0 && cellChanged(end)) {
            ++end;
            ++i;
        }
        const PixelRect run{first % ScreenColumns * CellPixelWidth, first / ScreenColumns * CellPixelHeight,
                            (end - first) * CellPixelWidth, CellPixelHeight};
        // Only an equal x and width may join, since the result must remain a rectangle that holds
        // changed cells alone.
        const auto above = std::find_if(rects.begin(), rects.end(), [&](const PixelRect& r) {
            return r.x == run.x && r.width == run.width && r.y + r.height == run.y;
        });
        if (above != rects.end())
            above->height += run.height;
        else
            rects.push_back(run);
    }
    return rects;
}

} // namespace zigzo::web
