#include "Bitmap32.h"

#include <algorithm>
#include <stdexcept>

namespace psdkvx {

TBitmap32::TBitmap32(int width, int height, std::uint32_t fill) {
    if (width < 0 || height < 0) throw std::invalid_argument("A bitmap cannot have a negative size");
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    width_ = width;
    height_ = height;
}

void TBitmap32::FillRect(const TRect& rect, std::uint32_t colour) {
    // Like the system's own fill, an inverted rectangle is empty; the rest is clipped to the bitmap.
    const int x0 = std::max(rect.Left, 0);
    const int x1 = std::min(rect.Right, width_);
    const int y0 = std::max(rect.Top, 0);
    const int y1 = std::min(rect.Bottom, height_);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y)
        std::fill(Row(y) + x0, Row(y) + x1, colour);
}

} // namespace psdkvx
