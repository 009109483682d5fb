// An adapter of rows: a mask's grey rows at a density (MaskAtDensity in AlphaProduct.h), every
// value lifted toward 255 as far as the density leaves the mask unapplied. A pure function of
// its input rows.
#pragma once

#include "PixelRows.h"

#include <cstdint>
#include <memory>

namespace psdkvx {

class TMaskDensityRows final : public TPixelRows {
  public:
    // Grey 8-bit rows only.
    TMaskDensityRows(std::shared_ptr<const TPixelRows> mask, std::uint8_t density);

    std::uint32_t Width() const override { return mask_->Width(); }
    std::uint32_t Height() const override { return mask_->Height(); }
    TSampleFormat Format() const override { return mask_->Format(); }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool SourceChanged() const override { return mask_->SourceChanged(); }

  private:
    std::shared_ptr<const TPixelRows> mask_;
    std::uint8_t density_;
};

} // namespace psdkvx
