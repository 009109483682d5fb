// An adapter of rows: a source scaled down by a factor P/Q (0 < P/Q <= 1), each output pixel
// the exact area average of the source pixels it covers, in integers. With the source's
// pixels at rect in some grid, output pixel x' covers the source's columns
// [x' * Q / P, (x' + 1) * Q / P); a source column i weighs the length of the overlap of
// [i * P, (i + 1) * P) with [x' * Q, (x' + 1) * Q), and rows likewise, so that every weight
// is an integer and the weights of one output pixel add up to Q * Q. Pixels outside the source
// count as transparent. Alpha is the weighted average of alpha, colour the average weighted
// by alpha too (premultiplied), both rounded half up; colour is 0 where no alpha is covered.
// The rows always have alpha: an edge that covers the source in part is partly transparent.
#pragma once

#include "PixelRows.h"
#include "RectRows.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace psdkvx {

// A scale factor P/Q in lowest terms.
struct TScale {
    std::uint32_t P = 1;
    std::uint32_t Q = 1;
    bool IsOne() const { return P == Q; }
    bool operator==(const TScale&) const = default;
};

// The largest denominator a scale may have: it keeps every weighted sum of 16-bit samples
// (at most Q * Q * 65535 * 65535) inside 64 bits.
inline constexpr std::uint32_t kMaxScaleDenominator = 10000;

// [floor(Left * S), ceil(Right * S)) x [floor(Top * S), ceil(Bottom * S)): the rectangle a
// rectangle of the unscaled grid covers in the scaled one, so that rectangles that touch still
// touch and every one lies on the same grid.
TPixelRect ScaledRect(const TPixelRect& rect, TScale scale);

class TScaleRows final : public TPixelRows {
  public:
    // The source's pixels lie at source in the unscaled grid; the rows handed are those of
    // ScaledRect(source, scale). scale.P <= scale.Q <= kMaxScaleDenominator.
    TScaleRows(std::shared_ptr<const TPixelRows> rows, TPixelRect source, TScale scale);

    std::uint32_t Width() const override { return rect_.Width; }
    std::uint32_t Height() const override { return rect_.Height; }
    TSampleFormat Format() const override { return format_; }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    void ReadAlphaRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool SourceChanged() const override { return rows_->SourceChanged(); }
    bool ReadsFrontToBack() const override { return rows_->ReadsFrontToBack(); }

    const TPixelRect& Rect() const { return rect_; }

  private:
    // The source pixels one output column or row covers, as a run of source indexes (counted
    // from the source's first column or row) and their weights.
    struct TCover {
        std::uint32_t first = 0; // index of the first weight in weights_
        std::uint32_t count = 0;
        std::uint32_t source = 0; // source index of the first covered pixel
    };
    static std::vector<TCover> Covers(std::int64_t sourceStart, std::uint32_t sourceSize,
                                      std::int64_t outStart, std::uint32_t outSize, TScale scale,
                                      std::vector<std::uint32_t>& weights);
    void Read(std::uint32_t first, std::uint32_t count, TRowSink& sink, bool alphaOnly) const;

    std::shared_ptr<const TPixelRows> rows_;
    TPixelRect source_;
    TScale scale_;
    TPixelRect rect_;
    TSampleFormat format_;
    std::vector<TCover> columns_, rowCovers_;
    std::vector<std::uint32_t> columnWeights_, rowWeights_;
};

} // namespace psdkvx
