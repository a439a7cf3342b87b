#include "platform/web/web_frame.h"

#include <algorithm>
#include <cstring>

namespace zigzo::web {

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

} // namespace zigzo::web
