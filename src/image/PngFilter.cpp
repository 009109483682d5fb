#include "PngFilter.h"

namespace psdkvx {

namespace {

constexpr std::uint8_t kFilterTypeSub = 1;

std::uint8_t Minus(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a - b);
}

// Sub-filters one row given as separate planes: planes[0..2] red, green and blue, planes[3]
// alpha when `alpha`; out receives the filter type byte and (3 or 4) x width samples.
void FilterPlanarRow(const std::uint8_t* const planes[4], std::size_t width, bool alpha, std::uint8_t* out) {
    out[0] = kFilterTypeSub;
    if (width == 0) return;
    std::uint8_t* o = out + 1;
    const std::size_t channels = alpha ? 4 : 3;
    // Sub: every sample minus the same sample of the pixel to its left; the first pixel is kept.
    for (std::size_t k = 0; k < channels; ++k) {
        const std::uint8_t* p = planes[k];
        std::uint8_t* q = o + k;
        q[0] = p[0];
        for (std::size_t x = 1; x < width; ++x)
            q[x * channels] = Minus(p[x], p[x - 1]);
    }
}

// The same for a row of red, green, blue triples and, unless alpha is null, its alpha samples.
void FilterInterleavedRow(const std::uint8_t* colour, const std::uint8_t* alpha, std::size_t width,
                          std::uint8_t* out) {
    out[0] = kFilterTypeSub;
    if (width == 0) return;
    std::uint8_t* o = out + 1;
    const std::uint8_t* c = colour;
    // Sub: every byte minus the same sample of the pixel to its left; the first pixel is kept.
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
    if (alpha == nullptr) {
        for (std::size_t i = 3; i < width * 3; ++i)
            o[i] = Minus(c[i], c[i - 3]);
        return;
    }
    o[3] = alpha[0];
    for (std::size_t x = 1; x < width; ++x) {
        const std::uint8_t* p = c + x * 3;
        std::uint8_t* q = o + x * 4;
        q[0] = Minus(p[0], p[-3]);
        q[1] = Minus(p[1], p[-2]);
        q[2] = Minus(p[2], p[-1]);
        q[3] = Minus(alpha[x], alpha[x - 1]);
    }
}

} // namespace

void FilterRows(const TPixelRows& rows, std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
    // Each row is filtered as it is handed over, planar or interleaved as it comes.
    class TFilter final : public TRowSink {
      public:
        TFilter(const TPixelRows& rows, std::uint8_t* out)
            : width_(rows.Width()), alpha_(rows.IsTransparent()), rowSize_(PngFilteredRowSize(rows)),
              out_(out) {}
        void Row(const TRowSamples& row) override {
            if (row.planar)
                FilterPlanarRow(row.planes, width_, alpha_, out_);
            else
                FilterInterleavedRow(row.planes[0], row.planes[3], width_, out_);
            out_ += rowSize_;
        }

      private:
        std::size_t width_;
        bool alpha_;
        std::size_t rowSize_;
        std::uint8_t* out_;
    } filter(rows, out);
    rows.ReadRows(first, count, filter);
}

} // namespace psdkvx
