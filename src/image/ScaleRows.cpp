/*
 * Scales rows of pixels down by a fraction P / Q, making each output pixel the average of the
 * source pixels it covers, weighted by shared area. The constructor works out the column and row
 * covers once. Reading then streams the source rows through, adds each to the output rows it
 * touches and hands an output row on once its last source row has gone by. The sums are integers,
 * on a grid where a source pixel is P units wide and an output pixel Q.
 */
#include "ScaleRows.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace psdkvx {

namespace {

// Plain division truncates towards zero, which would round negative coordinates up; here -7 / 3
// gives -3. b must be positive.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    return -FloorDiv(-a, b);
}

// Two-byte samples are read high byte first, as Put writes them.
std::uint32_t Sample(const TRowSamples::TChannel& channel, std::size_t x, unsigned bytes) {
    const std::uint8_t* p = channel.samples + x * channel.step;
    return bytes == 1 ? p[0] : (std::uint32_t{p[0]} << 8) | p[1];
}

void Put(std::uint8_t* plane, std::size_t x, unsigned bytes, std::uint64_t value) {
    if (bytes == 1) {
        plane[x] = static_cast<std::uint8_t>(value);
    } else {
        plane[2 * x] = static_cast<std::uint8_t>(value >> 8);
        plane[2 * x + 1] = static_cast<std::uint8_t>(value);
    }
}

// n / d rounded half up.
std::uint64_t RoundedQuotient(std::uint64_t n, std::uint64_t d) {
    // Doubling keeps the half exact for an odd d: 5 / 3 becomes 13 / 6, so 2. d must not be 0.
    return (2 * n + d) / (2 * d);
}

} // namespace

// Edges round outwards, so partly covered output pixels are kept: left -3 and width 10 at scale
// 1/2 give -2 to 4, a width of 6.
TPixelRect ScaledRect(const TPixelRect& rect, TScale scale) {
    const std::int64_t left = FloorDiv(rect.Left * scale.P, scale.Q);
    const std::int64_t top = FloorDiv(rect.Top * scale.P, scale.Q);
    const std::int64_t right = CeilDiv((rect.Left + rect.Width) * scale.P, scale.Q);
    const std::int64_t bottom = CeilDiv((rect.Top + rect.Height) * scale.P, scale.Q);
    // Outward rounding could give an empty rectangle a pixel: left 1 and width 0 at 1/2 would span
    // 0 to 1.
    if (rect.Width == 0 || rect.Height == 0) return {left, top, 0, 0};
    return {left, top, static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

// Lists, for each output pixel along one axis, the run of source pixels it meets; their weights
// lie one after another in the shared weights vector, from cover.first. At scale 2/3, output pixel
// 0 spans units 0 to 3 and takes source pixel 0 with weight 2 and pixel 1 with weight 1. Weights
// add up to Q inside the source and to less where an output pixel reaches past its edge.
std::vector<TScaleRows::TCover> TScaleRows::Covers(std::int64_t sourceStart, std::uint32_t sourceSize,
                                                   std::int64_t outStart, std::uint32_t outSize, TScale scale,
                                                   std::vector<std::uint32_t>& weights) {
    const std::int64_t p = scale.P, q = scale.Q;
    std::vector<TCover> covers(outSize);
    for (std::uint32_t o = 0; o < outSize; ++o) {
        const std::int64_t out = outStart + o;
        // Source pixels whose span [i * P, (i + 1) * P) meets [out * Q, (out + 1) * Q).
        const std::int64_t from = std::max(FloorDiv(out * q, p), sourceStart);
        const std::int64_t to = std::min(CeilDiv((out + 1) * q, p), sourceStart + sourceSize);
        TCover& cover = covers[o];
        cover.first = static_cast<std::uint32_t>(weights.size());
        cover.source = static_cast<std::uint32_t>(std::max<std::int64_t>(from - sourceStart, 0));
        for (std::int64_t i = from; i < to; ++i) {
            const std::int64_t overlap = std::min((i + 1) * p, (out + 1) * q) - std::max(i * p, out * q);
            if (overlap <= 0) continue;
            if (cover.count == 0) cover.source = static_cast<std::uint32_t>(i - sourceStart);
            weights.push_back(static_cast<std::uint32_t>(overlap));
            ++cover.count;
        }
    }
    return covers;
}

TScaleRows::TScaleRows(std::shared_ptr<const TPixelRows> rows, TPixelRect source, TScale scale)
    : rows_(std::move(rows)), source_(source), scale_(scale), rect_(ScaledRect(source, scale)),
      format_(rows_->Format()) {
    // P at most Q means a source row meets no more than two output rows. The bound on Q also keeps
    // the 64-bit sums from overflowing: 10000 squared times 65535 squared is about 4.3e17, which
    // still leaves room for the doubling in RoundedQuotient.
    if (scale.P == 0 || scale.P > scale.Q || scale.Q > kMaxScaleDenominator)
        throw std::logic_error("A scale must lie above 0 and at most 1, with a denominator of at most 10000");
    // The output has alpha even when the source has none, because edge pixels only partly covered
    // by the source come out partly transparent.
    format_.Alpha = true;
    columns_ = Covers(source.Left, source.Width, rect_.Left, rect_.Width, scale, columnWeights_);
    rowCovers_ = Covers(source.Top, source.Height, rect_.Top, rect_.Height, scale, rowWeights_);
}

void TScaleRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    Read(first, count, sink, false);
}

void TScaleRows::ReadAlphaRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    Read(first, count, sink, true);
}

void TScaleRows::Read(std::uint32_t first, std::uint32_t count, TRowSink& sink, bool alphaOnly) const {
    if (count == 0) return;
    const TSampleFormat from = rows_->Format();
    const unsigned bytes = format_.BytesPerSample();
    const unsigned colours = alphaOnly ? 0 : format_.ColourChannels();
    const unsigned sums = colours + 1; // alpha first, then alpha x colour
    const std::uint64_t most = format_.BitsPerSample == 16 ? 0xFFFF : 0xFF;
    const std::size_t width = rect_.Width;
    // This is the summed weight of an output pixel lying wholly inside the source, Q across times
    // Q down.
    const std::uint64_t total = std::uint64_t{scale_.Q} * scale_.Q;

    // The source rows the output rows cover, read in one go; each is spread over the output
    // rows it weighs in (a source row is at most as tall as an output row, so at most two).
    std::uint32_t sourceFirst = UINT32_MAX, sourceEnd = 0;
    for (std::uint32_t y = first; y < first + count; ++y) {
        const TCover& cover = rowCovers_[y];
        if (cover.count == 0) continue;
        sourceFirst = std::min(sourceFirst, cover.source);
        sourceEnd = std::max(sourceEnd, cover.source + cover.count);
    }

    std::vector<std::uint64_t> across(width * sums); // one source row, summed across
    // The colour planes come first and alpha last. Each emitted row overwrites these same planes,
    // so a sink must use the samples before its Row returns.
    std::vector<std::uint8_t> planes(std::size_t{format_.Channels()} * width * bytes);
    TRowSamples out;
    for (unsigned k = 0; k < format_.Channels(); ++k)
        out.channels[k] = {planes.data() + std::size_t{k} * width * bytes, bytes};

    // The sums of the output rows still open, oldest first, from output row `open`.
    std::vector<std::vector<std::uint64_t>> rowsOpen;
    std::uint32_t open = first;
    // Alpha is divided by the full area, but colour by the alpha sum, so transparent pixels do not
    // tint the result. At 1/2, one opaque pixel of value 200 among four transparent ones' places
    // gives alpha 255 / 4, rounded to 64, and colour 200. A null sum gives a row of zeros.
    const auto emit = [&](const std::vector<std::uint64_t>* sum) {
        std::uint8_t* alpha = planes.data() + std::size_t{format_.ColourChannels()} * width * bytes;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint64_t a = sum ? (*sum)[x * sums] : 0;
            Put(alpha, x, bytes, RoundedQuotient(a, total));
            for (unsigned k = 0; k < format_.ColourChannels(); ++k) {
                const std::uint64_t c =
                    k < colours && a != 0 ? RoundedQuotient((*sum)[x * sums + 1 + k], a) : 0;
                Put(planes.data() + std::size_t{k} * width * bytes, x, bytes, c);
            }
        }
        sink.Row(out);
    };
    // Output rows before the source row at `source` are complete.
    const auto emitBefore = [&](std::uint32_t sourceRow) {
        // An output row is finished when its cover ends at or before sourceRow. Removing the front
        // sum as `open` advances keeps rowsOpen[0] the sum of output row `open`.
        while (open < first + count) {
            const TCover& cover = rowCovers_[open];
            if (cover.count != 0 && cover.source + cover.count > sourceRow) break;
            if (rowsOpen.empty()) {
                emit(nullptr);
            } else {
                emit(&rowsOpen.front());
                rowsOpen.erase(rowsOpen.begin());
            }
            ++open;
        }
    };

    class TSpread final : public TRowSink {
      public:
        // Only a reference is kept, so the function must outlive this sink, as the named `take`
        // does.
        explicit TSpread(const std::function<void(const TRowSamples&)>& take) : take_(take) {}
        void Row(const TRowSamples& row) override { take_(row); }

      private:
        const std::function<void(const TRowSamples&)>& take_;
    };
    // Rows arrive without their numbers, so this count relies on the source handing them over in
    // order.
    std::uint32_t sourceRow = sourceFirst;
    const std::function<void(const TRowSamples&)> take = [&](const TRowSamples& row) {
        emitBefore(sourceRow);
        // Across: each output column's weighted sums of this source row.
        std::fill(across.begin(), across.end(), 0);
        for (std::size_t x = 0; x < width; ++x) {
            const TCover& cover = columns_[x];
            std::uint64_t* s = across.data() + x * sums;
            for (std::uint32_t n = 0; n < cover.count; ++n) {
                const std::size_t i = cover.source + n;
                const std::uint64_t w = columnWeights_[cover.first + n];
                const std::uint64_t a =
                    from.Alpha ? Sample(row.channels[from.ColourChannels()], i, bytes) : most;
                s[0] += w * a;
                for (unsigned k = 0; k < colours; ++k)
                    s[1 + k] += w * a * Sample(row.channels[k], i, bytes);
            }
        }
        // Down: into every open output row this source row weighs in.
        for (std::uint32_t y = open; y < first + count; ++y) {
            const TCover& cover = rowCovers_[y];
            if (cover.count == 0 || sourceRow >= cover.source + cover.count) continue;
            // Covers start no earlier as y grows, so no later output row can need this source row
            // either.
            if (cover.source > sourceRow) break;
            const std::uint64_t w = rowWeights_[cover.first + (sourceRow - cover.source)];
            const std::size_t slot = y - open;
            while (rowsOpen.size() <= slot)
                rowsOpen.emplace_back(width * sums, 0);
            std::vector<std::uint64_t>& sum = rowsOpen[slot];
            for (std::size_t j = 0; j < sum.size(); ++j)
                sum[j] += w * across[j];
        }
        ++sourceRow;
    };
    if (sourceFirst < sourceEnd) {
        TSpread spread(take);
        if (alphaOnly)
            rows_->ReadAlphaRows(sourceFirst, sourceEnd - sourceFirst, spread);
        else
            rows_->ReadRows(sourceFirst, sourceEnd - sourceFirst, spread);
    }
    // No cover reaches past this value, so it flushes the rows still open, including empty ones
    // when nothing was read.
    emitBefore(UINT32_MAX);
}

} // namespace psdkvx
