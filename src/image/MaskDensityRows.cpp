/*
 * Reads a mask's rows through a TAtDensity, which replaces every sample by its value at the given
 * density before the caller's sink sees it. The source's samples stay as they are; the new ones go
 * into row_, which the next row overwrites.
 */
#include "MaskDensityRows.h"

#include "AlphaProduct.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace psdkvx {

namespace {

class TAtDensity final : public TRowSink {
  public:
    TAtDensity(TRowSink& sink, std::uint32_t width, std::uint8_t density) : sink_(sink), width_(width) {
        // With the density fixed, the result depends on the sample alone, so 256 entries serve
        // every pixel.
        for (unsigned m = 0; m < 256; ++m)
            table_[m] = MaskAtDensity(static_cast<std::uint8_t>(m), density);
    }
    void Row(const TRowSamples& row) override {
        // Taken once a row comes: rows that cannot be read never cost their width.
        row_.resize(width_);
        const TRowSamples::TChannel grey = row.channels[0];
        for (std::size_t x = 0; x < row_.size(); ++x)
            row_[x] = table_[grey.samples[x * grey.step]];
        TRowSamples out;
        out.channels[0] = {row_.data(), 1};
        sink_.Row(out);
    }

  private:
    TRowSink& sink_;
    std::size_t width_;
    std::array<std::uint8_t, 256> table_;
    std::vector<std::uint8_t> row_;
};

} // namespace

TMaskDensityRows::TMaskDensityRows(std::shared_ptr<const TPixelRows> mask, std::uint8_t density)
    : mask_(std::move(mask)), density_(density) {
    // TAtDensity reads one byte a pixel from channel 0 as its table index, so other formats are
    // turned away here.
    if (mask_->Format() != TSampleFormat{TColourModel::Grey, false, 8})
        throw std::invalid_argument("a density of grey 8-bit rows only");
}

void TMaskDensityRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    TAtDensity atDensity(sink, Width(), density_);
    mask_->ReadRows(first, count, atDensity);
}

} // namespace psdkvx
