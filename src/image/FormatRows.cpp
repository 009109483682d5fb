/*
 * Hands a source's rows on in another sample format. TFormatRows checks the pair of formats when
 * it is built, and its ReadRows puts a TFormatConversion between the source and the caller's sink.
 * Each row passes through Row, which either points at the source's own samples or fills planes_
 * with 8-bit ones, and goes on to the sink at once, before the next row overwrites those planes.
 */
#include "FormatRows.h"

#include <stdexcept>

namespace psdkvx {

namespace {

void CheckConversion(const TSampleFormat& from, const TSampleFormat& to) {
    if (to.BitsPerSample > from.BitsPerSample || (to.BitsPerSample != 8 && to.BitsPerSample != 16))
        throw std::logic_error("Rows are converted from 16 bits per sample to 8 only");
    if (to.Alpha && !from.Alpha) throw std::logic_error("Rows without alpha are not given alpha here");
}

// The source channel of each channel handed on: colour from the first for grey (either way),
// else the same; alpha from the source's alpha.
std::size_t SourceChannel(const TSampleFormat& from, const TSampleFormat& to, std::size_t k) {
    // Alpha sits right after the colour samples, so its index differs between formats: from RGB
    // with alpha to grey with alpha, k = 1 reads source channel 3.
    if (k == to.ColourChannels()) return from.ColourChannels();
    return from.Colour == TColourModel::Grey || to.Colour == TColourModel::Grey ? 0 : k;
}

} // namespace

TFormatConversion::TFormatConversion(TRowSink& sink, const TSampleFormat& from, const TSampleFormat& to,
                                     std::uint32_t width)
    : sink_(sink), from_(from), to_(to), width_(width) {
    CheckConversion(from, to);
    if (from.BitsPerSample != to.BitsPerSample) planes_.resize(std::size_t{to.Channels()} * width_);
}

void TFormatConversion::Row(const TRowSamples& row) {
    TRowSamples out;
    const bool narrowed = from_.BitsPerSample != to_.BitsPerSample;
    for (std::size_t k = 0; k < to_.Channels(); ++k) {
        const TRowSamples::TChannel in = row.channels[SourceChannel(from_, to_, k)];
        if (!narrowed) {
            out.channels[k] = in;
            continue;
        }
        // Grey handed on as RGB converts its one plane once, shared by the three.
        if (k > 0 && k < to_.ColourChannels() && from_.Colour == TColourModel::Grey) {
            out.channels[k] = out.channels[0];
            continue;
        }
        std::uint8_t* plane = planes_.data() + k * width_;
        const std::uint8_t* p = in.samples;
        // The two bytes are joined high one first, and in.step may pass over interleaved channels:
        // 0x80 0x00 is 32768 and becomes 128.
        for (std::size_t x = 0; x < width_; ++x, p += in.step)
            plane[x] = EightBitSample(static_cast<std::uint16_t>((p[0] << 8) | p[1]));
        out.channels[k] = {plane, 1};
    }
    sink_.Row(out);
}

TFormatRows::TFormatRows(std::shared_ptr<const TPixelRows> rows, const TSampleFormat& format)
    : rows_(std::move(rows)), format_(format) {
    CheckConversion(rows_->Format(), format_);
}

void TFormatRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    // The conversion belongs to this call, so reads on several threads do not share planes_.
    TFormatConversion conversion(sink, rows_->Format(), format_, rows_->Width());
    rows_->ReadRows(first, count, conversion);
}

} // namespace psdkvx
