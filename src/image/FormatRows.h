// An adapter of rows: a source's pixels in another format. A 16-bit sample becomes the nearest
// 8-bit one, v8 = (v16 * 255 + 32767) / 65535 in integers; grey becomes RGB (each pixel's three
// samples its grey); an RGB image that holds a greyscale layer (three equal samples a pixel, as
// the window's layer images hold one) becomes grey, its first sample taken; and alpha may be
// left out. Where a sample needs no change it is handed in place.
#pragma once

#include "PixelRows.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace psdkvx {

// The 8-bit sample nearest to a 16-bit one.
inline std::uint8_t EightBitSample(std::uint16_t v16) {
    return static_cast<std::uint8_t>((std::uint32_t{v16} * 255u + 32767u) / 65535u);
}

// Hands rows of one format on to a sink in another (see above). Throws std::logic_error for
// a conversion it does not make: 8 bits to 16, or alpha the rows do not have.
class TFormatConversion final : public TRowSink {
  public:
    TFormatConversion(TRowSink& sink, const TSampleFormat& from, const TSampleFormat& to,
                      std::uint32_t width);
    void Row(const TRowSamples& row) override;

  private:
    TRowSink& sink_;
    TSampleFormat from_, to_;
    std::size_t width_;
    std::vector<std::uint8_t> planes_; // 16 bits to 8: a plane for each channel handed on
};

class TFormatRows final : public TPixelRows {
  public:
    // The rows of `rows` in `format`; throws as TFormatConversion.
    TFormatRows(std::shared_ptr<const TPixelRows> rows, const TSampleFormat& format);

    std::uint32_t Width() const override { return rows_->Width(); }
    std::uint32_t Height() const override { return rows_->Height(); }
    TSampleFormat Format() const override { return format_; }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool SourceChanged() const override { return rows_->SourceChanged(); }

  private:
    std::shared_ptr<const TPixelRows> rows_;
    TSampleFormat format_;
};

} // namespace psdkvx
