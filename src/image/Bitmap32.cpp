/*
 * Allocates the pixel buffer and fills it with one colour.
 */
#include "Bitmap32.h"

#include <stdexcept>

namespace psdkvx {

TBitmap32::TBitmap32(int width, int height, std::uint32_t fill) {
    if (width < 0 || height < 0) throw std::invalid_argument("A bitmap cannot have a negative size");
    // Widened before multiplying: 50000 x 50000 would overflow int.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    width_ = width;
    height_ = height;
}

} // namespace psdkvx
