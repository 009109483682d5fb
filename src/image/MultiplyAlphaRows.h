// An adapter of rows: a source's rows with each pixel's alpha multiplied (AlphaProduct.h) by a
// factor: the sample of a grey plane lying somewhere in the same pixel grid (a mask, a clip
// base's alpha), a given value where the plane does not reach, or one value for every pixel
// (fill opacity). Colour samples are handed as they are (straight alpha); rows without alpha
// gain it, 255 before the multiplication. A pure function of its input rows.
#pragma once

#include "PixelRows.h"
#include "RectRows.h"

#include <cstdint>
#include <memory>

namespace psdkvx {

class TMultiplyAlphaRows final : public TPixelRows {
  public:
    // rows lie at `at` (its size theirs); factor holds grey 8-bit rows lying at factorAt (its size
    // theirs), and `outside` is the factor wherever they do not reach. 8-bit rows only.
    TMultiplyAlphaRows(std::shared_ptr<const TPixelRows> rows, TPixelRect at,
                       std::shared_ptr<const TPixelRows> factor, TPixelRect factorAt, std::uint8_t outside);
    // Every pixel's alpha multiplied by `factor`.
    TMultiplyAlphaRows(std::shared_ptr<const TPixelRows> rows, std::uint8_t factor);

    std::uint32_t Width() const override { return rows_->Width(); }
    std::uint32_t Height() const override { return rows_->Height(); }
    TSampleFormat Format() const override { return format_; }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool SourceChanged() const override {
        return rows_->SourceChanged() || (factor_ && factor_->SourceChanged());
    }

  private:
    void ReadPart(std::uint32_t first, std::uint32_t count, TRowSink& sink) const;

    std::shared_ptr<const TPixelRows> rows_;
    TPixelRect at_;
    std::shared_ptr<const TPixelRows> factor_; // null: `outside_` for every pixel
    TPixelRect factorAt_;
    std::uint8_t outside_;
    TSampleFormat format_;
};

} // namespace psdkvx
