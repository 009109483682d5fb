// An adapter of rows: a source's alpha as grey rows of their own (255 throughout where the
// source has no alpha), so that one layer's alpha can be the factor of another's (a clip base
// and the layers clipped to it). A pure function of its input rows.
#pragma once

#include "PixelRows.h"

#include <memory>

namespace psdkvx {

class TAlphaPlaneRows final : public TPixelRows {
  public:
    // 8-bit rows only.
    explicit TAlphaPlaneRows(std::shared_ptr<const TPixelRows> rows);

    std::uint32_t Width() const override { return rows_->Width(); }
    std::uint32_t Height() const override { return rows_->Height(); }
    TSampleFormat Format() const override { return {TColourModel::Grey, false, 8}; }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool SourceChanged() const override { return rows_->SourceChanged(); }

  private:
    std::shared_ptr<const TPixelRows> rows_;
};

} // namespace psdkvx
