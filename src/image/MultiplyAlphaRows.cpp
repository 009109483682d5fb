#include "MultiplyAlphaRows.h"

#include "AlphaProduct.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace psdkvx {

namespace {

// Rows are taken this many factor bytes at a time, however many the caller asks for, so that
// the factors of a part are held and no more.
constexpr std::size_t kPartBytes = std::size_t{1} << 20;

void RequireEightBits(const TPixelRows& rows) {
    if (rows.Format().BitsPerSample != 8)
        throw std::invalid_argument("alpha is multiplied in 8-bit rows only");
}

// Copies the columns of factor rows that lie over the source's into their places in a part's
// factor rows (one byte a source pixel, one row per source row).
class TFactorCopy final : public TRowSink {
  public:
    TFactorCopy(std::uint8_t* out, std::size_t width, std::size_t skip, std::size_t at, std::size_t span)
        : out_(out), width_(width), skip_(skip), at_(at), span_(span) {}
    void Row(const TRowSamples& row) override {
        const TRowSamples::TChannel grey = row.channels[0];
        std::uint8_t* to = out_ + at_;
        for (std::size_t x = 0; x < span_; ++x)
            to[x] = grey.samples[(skip_ + x) * grey.step];
        out_ += width_;
    }

  private:
    std::uint8_t* out_;
    std::size_t width_, skip_, at_, span_;
};

// Hands the source's rows on with their alpha multiplied by the part's factor rows, or by one
// factor when there are none.
class TMultiplied final : public TRowSink {
  public:
    TMultiplied(TRowSink& sink, const TSampleFormat& from, std::uint32_t width, const std::uint8_t* factors,
                std::uint8_t factor)
        : sink_(sink), from_(from), width_(width), factors_(factors), factor_(factor), alpha_(width) {}
    void Row(const TRowSamples& row) override {
        TRowSamples out = row;
        const unsigned alphaAt = from_.ColourChannels();
        const TRowSamples::TChannel in = row.channels[alphaAt];
        for (std::size_t x = 0; x < width_; ++x) {
            const std::uint8_t a = from_.Alpha ? in.samples[x * in.step] : std::uint8_t{255};
            alpha_[x] = MultiplyAlpha(a, factors_ ? factors_[x] : factor_);
        }
        out.channels[alphaAt] = {alpha_.data(), 1};
        sink_.Row(out);
        if (factors_) factors_ += width_;
    }

  private:
    TRowSink& sink_;
    TSampleFormat from_;
    std::size_t width_;
    const std::uint8_t* factors_;
    std::uint8_t factor_;
    std::vector<std::uint8_t> alpha_;
};

} // namespace

TMultiplyAlphaRows::TMultiplyAlphaRows(std::shared_ptr<const TPixelRows> rows, TPixelRect at,
                                       std::shared_ptr<const TPixelRows> factor, TPixelRect factorAt,
                                       std::uint8_t outside)
    : rows_(std::move(rows)), at_(at), factor_(std::move(factor)), factorAt_(factorAt), outside_(outside),
      format_(rows_->Format()) {
    RequireEightBits(*rows_);
    if (factor_) RequireEightBits(*factor_);
    format_.Alpha = true;
}

TMultiplyAlphaRows::TMultiplyAlphaRows(std::shared_ptr<const TPixelRows> rows, std::uint8_t factor)
    : TMultiplyAlphaRows(std::move(rows), {}, nullptr, {}, factor) {}

void TMultiplyAlphaRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    const std::uint32_t part = static_cast<std::uint32_t>(
        std::max<std::size_t>(1, kPartBytes / std::max<std::uint32_t>(Width(), 1)));
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = std::min(part, count - done);
        ReadPart(first + done, n, sink);
        done += n;
    }
}

void TMultiplyAlphaRows::ReadPart(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    const std::uint32_t width = Width();
    if (!factor_) {
        TMultiplied multiplied(sink, rows_->Format(), width, nullptr, outside_);
        rows_->ReadRows(first, count, multiplied);
        return;
    }
    // The part's factor for each source pixel: `outside` but where the factor rows lie over it.
    std::vector<std::uint8_t> factors(std::size_t{width} * count, outside_);
    const std::int64_t top = at_.Top + first;
    const std::int64_t rowsFrom = std::max(top, factorAt_.Top);
    const std::int64_t rowsTo = std::min(top + count, factorAt_.Top + std::int64_t{factorAt_.Height});
    const std::int64_t columnsFrom = std::max(at_.Left, factorAt_.Left);
    const std::int64_t columnsTo =
        std::min(at_.Left + std::int64_t{width}, factorAt_.Left + std::int64_t{factorAt_.Width});
    if (rowsFrom < rowsTo && columnsFrom < columnsTo) {
        TFactorCopy copy(factors.data() + static_cast<std::size_t>(rowsFrom - top) * width, width,
                         static_cast<std::size_t>(columnsFrom - factorAt_.Left),
                         static_cast<std::size_t>(columnsFrom - at_.Left),
                         static_cast<std::size_t>(columnsTo - columnsFrom));
        factor_->ReadRows(static_cast<std::uint32_t>(rowsFrom - factorAt_.Top),
                          static_cast<std::uint32_t>(rowsTo - rowsFrom), copy);
    }
    TMultiplied multiplied(sink, rows_->Format(), width, factors.data(), outside_);
    rows_->ReadRows(first, count, multiplied);
}

} // namespace psdkvx
