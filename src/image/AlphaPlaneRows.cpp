/*
 * Hands on a source's alpha as one-channel rows: each read puts a sink between the source and the
 * caller's sink, which passes on the alpha channel's pointer and step without copying samples.
 */
#include "AlphaPlaneRows.h"

#include <stdexcept>
#include <vector>

namespace psdkvx {

namespace {

class TAlphaOnly final : public TRowSink {
  public:
    TAlphaOnly(TRowSink& sink, const TSampleFormat& from, const std::uint8_t* opaque)
        : sink_(sink), from_(from), opaque_(opaque) {}
    void Row(const TRowSamples& row) override {
        TRowSamples out;
        out.channels[0] =
            from_.Alpha ? row.channels[from_.ColourChannels()] : TRowSamples::TChannel{opaque_, 1};
        sink_.Row(out);
    }

  private:
    TRowSink& sink_;
    TSampleFormat from_;
    const std::uint8_t* opaque_;
};

} // namespace

TAlphaPlaneRows::TAlphaPlaneRows(std::shared_ptr<const TPixelRows> rows) : rows_(std::move(rows)) {
    // Format() promises 8 bits and the opaque filler holds one byte a pixel, so deeper samples
    // would be misread.
    if (rows_->Format().BitsPerSample != 8) throw std::invalid_argument("an alpha plane of 8-bit rows only");
}

void TAlphaPlaneRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    const TSampleFormat from = rows_->Format();
    // One row of 255s serves the whole read and must outlive it, as the sink keeps only its
    // pointer.
    std::vector<std::uint8_t> opaque(from.Alpha ? 0 : Width(), 255);
    TAlphaOnly alpha(sink, from, opaque.data());
    rows_->ReadRows(first, count, alpha);
}

} // namespace psdkvx
