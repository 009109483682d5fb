#include "PngFilter.h"

namespace psdkvx {

namespace {

constexpr std::uint8_t kFilterTypeSub = 1;

std::uint8_t Minus(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a - b);
}

// Sub: every byte minus the same byte of the pixel to its left; the first pixel is kept. Each
// channel is taken where it lies, byteCount bytes a sample; out receives the filter type byte
// and the pixels' bytes, channel after channel within a pixel.
void FilterAnyRow(const TRowSamples& row, const TSampleFormat& format, std::size_t width, std::uint8_t* out) {
    out[0] = kFilterTypeSub;
    if (width == 0) return;
    std::uint8_t* o = out + 1;
    const std::size_t bytes = format.BytesPerSample();
    const std::size_t pixel = format.BytesPerPixel();
    for (std::size_t k = 0; k < format.Channels(); ++k) {
        const TRowSamples::TChannel channel = row.channels[k];
        for (std::size_t b = 0; b < bytes; ++b) {
            const std::uint8_t* p = channel.samples + b;
            std::uint8_t* q = o + k * bytes + b;
            q[0] = p[0];
            for (std::size_t x = 1; x < width; ++x)
                q[x * pixel] = Minus(p[x * channel.step], p[(x - 1) * channel.step]);
        }
    }
}

// The same for 8-bit channels that each lie in a plane of their own.
void FilterPlanarRow(const TRowSamples& row, std::size_t channels, std::size_t width, std::uint8_t* out) {
    out[0] = kFilterTypeSub;
    if (width == 0) return;
    std::uint8_t* o = out + 1;
    for (std::size_t k = 0; k < channels; ++k) {
        const std::uint8_t* p = row.channels[k].samples;
        std::uint8_t* q = o + k;
        q[0] = p[0];
        for (std::size_t x = 1; x < width; ++x)
            q[x * channels] = Minus(p[x], p[x - 1]);
    }
}

// The same for a row of 8-bit red, green, blue triples and, unless alpha is null, its alpha
// samples in a plane.
void FilterTripleRow(const std::uint8_t* colour, const std::uint8_t* alpha, std::size_t width,
                     std::uint8_t* out) {
    out[0] = kFilterTypeSub;
    if (width == 0) return;
    std::uint8_t* o = out + 1;
    const std::uint8_t* c = colour;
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

// How a row's channels lie, for the filter loop that suits them best; every loop gives the
// same bytes.
enum class TRowShape { Planar, Triples, Any };

TRowShape ShapeOf(const TRowSamples& row, const TSampleFormat& format) {
    if (format.BitsPerSample != 8) return TRowShape::Any;
    const unsigned channels = format.Channels();
    bool planar = true;
    for (unsigned k = 0; k < channels; ++k)
        planar = planar && row.channels[k].step == 1;
    if (planar) return TRowShape::Planar;
    const TRowSamples::TChannel* c = row.channels.data();
    const bool triples = format.Colour == TColourModel::RGB && c[0].step == 3 && c[1].step == 3 &&
                         c[2].step == 3 && c[1].samples == c[0].samples + 1 &&
                         c[2].samples == c[0].samples + 2 && (!format.Alpha || c[3].step == 1);
    return triples ? TRowShape::Triples : TRowShape::Any;
}

} // namespace

void FilterRows(const TPixelRows& rows, std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
    // Each row is filtered as it is handed over, wherever its channels lie.
    class TFilter final : public TRowSink {
      public:
        TFilter(const TPixelRows& rows, std::uint8_t* out)
            : width_(rows.Width()), format_(rows.Format()), rowSize_(PngFilteredRowSize(rows)), out_(out) {}
        void Row(const TRowSamples& row) override {
            switch (ShapeOf(row, format_)) {
            case TRowShape::Planar:
                FilterPlanarRow(row, format_.Channels(), width_, out_);
                break;
            case TRowShape::Triples:
                FilterTripleRow(row.channels[0].samples, format_.Alpha ? row.channels[3].samples : nullptr,
                                width_, out_);
                break;
            case TRowShape::Any:
                FilterAnyRow(row, format_, width_, out_);
                break;
            }
            out_ += rowSize_;
        }

      private:
        std::size_t width_;
        TSampleFormat format_;
        std::size_t rowSize_;
        std::uint8_t* out_;
    } filter(rows, out);
    rows.ReadRows(first, count, filter);
}

} // namespace psdkvx
