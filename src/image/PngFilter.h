// Rows of samples as PNG image data: each row Sub-filtered behind its filter type byte, the
// bytes that are deflated into a PNG's IDAT chunks.
#pragma once

#include "PixelRows.h"

#include <cstddef>
#include <cstdint>

namespace psdkvx {

// Bytes per pixel in the PNG data, as the rows' format has them (3 for RGB, 4 for RGBA at 8 bits).
inline std::size_t PngBytesPerPixel(const TPixelRows& rows) {
    return rows.Format().BytesPerPixel();
}
// One row of PNG data: the filter type byte and the filtered samples.
inline std::size_t PngFilteredRowSize(const TPixelRows& rows) {
    return 1 + PngBytesPerPixel(rows) * static_cast<std::size_t>(rows.Width());
}

// Writes rows first .. first + count - 1 as PNG image data into out: each row's filter type
// byte (Sub) and its Sub-filtered samples, count * PngFilteredRowSize(rows) bytes in all.
void FilterRows(const TPixelRows& rows, std::uint32_t first, std::uint32_t count, std::uint8_t* out);

} // namespace psdkvx
