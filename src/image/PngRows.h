// The pixels a PNG is written from, handed to the encoder a few rows at a time: a layer
// image in memory, or rows decoded from a document only when the encoder asks for them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

class TPngRows {
  public:
    virtual ~TPngRows() = default;

    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
    // RGBA (colour type 6) when true, RGB (colour type 2) otherwise.
    virtual bool IsTransparent() const = 0;

    // Writes rows first .. first + count - 1 as PNG image data into out: each row's filter type
    // byte (Sub) and its Sub-filtered samples, count * PngFilteredRowSize(*this) bytes in all.
    // Safe to call from several threads at once. Throws what getting the pixels may throw.
    virtual void FilterRows(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const = 0;

  protected:
    TPngRows() = default;
    TPngRows(const TPngRows&) = default;
    TPngRows& operator=(const TPngRows&) = default;
};

// Bytes per pixel in the PNG data: 3 for RGB, 4 for RGBA.
inline std::size_t PngBytesPerPixel(const TPngRows& rows) {
    return rows.IsTransparent() ? 4 : 3;
}
// One row of PNG data: the filter type byte and the filtered samples.
inline std::size_t PngFilteredRowSize(const TPngRows& rows) {
    return 1 + PngBytesPerPixel(rows) * static_cast<std::size_t>(rows.Width());
}

// Sub-filters one row given as separate planes: planes[0..2] red, green and blue, planes[3]
// alpha when `alpha`; out receives the filter type byte and (3 or 4) x width samples.
void FilterPlanarRow(const std::uint8_t* const planes[4], std::size_t width, bool alpha, std::uint8_t* out);
// The same for a row of red, green, blue triples and, unless alpha is null, its alpha samples.
void FilterInterleavedRow(const std::uint8_t* colour, const std::uint8_t* alpha, std::size_t width,
                          std::uint8_t* out);

} // namespace psdkvx
