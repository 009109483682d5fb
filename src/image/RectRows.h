// An adapter of rows: a source's rows seen through a rectangle, cut where the rectangle is
// smaller and padded with transparent pixels (every sample 0) where it reaches beyond them.
// Trimming, padding and placing a layer on its canvas are all this one operation.
#pragma once

#include "PixelRows.h"

#include <cstdint>
#include <memory>

namespace psdkvx {

// A rectangle in some pixel grid: the left and top of its first pixel, and its size.
struct TPixelRect {
    std::int64_t Left = 0, Top = 0;
    std::uint32_t Width = 0, Height = 0;
    bool operator==(const TPixelRect&) const = default;
};

class TRectRows final : public TPixelRows {
  public:
    // The source's pixels lie at source (its Width and Height those of the rows); the rows
    // handed are those of rect in the same grid. Where rect reaches beyond the source the
    // rows gain alpha (255 over the source's pixels when it had none).
    TRectRows(std::shared_ptr<const TPixelRows> rows, TPixelRect source, TPixelRect rect);

    std::uint32_t Width() const override { return rect_.Width; }
    std::uint32_t Height() const override { return rect_.Height; }
    TSampleFormat Format() const override { return format_; }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    void ReadAlphaRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool SourceChanged() const override { return rows_->SourceChanged(); }
    bool ReadsFrontToBack() const override { return rows_->ReadsFrontToBack(); }

  private:
    void Read(std::uint32_t first, std::uint32_t count, TRowSink& sink, bool alphaOnly) const;

    std::shared_ptr<const TPixelRows> rows_;
    TPixelRect source_;
    TPixelRect rect_;
    TSampleFormat format_;
    bool padded_; // some pixel of rect lies outside the source
};

} // namespace psdkvx
