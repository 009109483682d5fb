/*
 * Answers whether alpha takes anything away, for one row or for a whole source of rows. The row
 * tests take the alpha channel from behind the colour channels and go a faster way when its
 * samples are single bytes side by side. For a whole source, a sink that remembers a find is
 * handed one part of the rows after another until it has one or the rows end. A format without
 * alpha answers false before a sample is read.
 */
#include "AlphaDecision.h"

#include <algorithm>
#include <cstring>

namespace psdkvx {

bool HasTransparentPixel(const TRowSamples& row, const TSampleFormat& format, std::uint32_t width) {
    if (!format.Alpha) return false;
    const TRowSamples::TChannel alpha = row.channels[format.ColourChannels()];
    const std::size_t bytes = format.BytesPerSample();
    if (bytes == 1 && alpha.step == 1) return std::memchr(alpha.samples, 0, width) != nullptr;
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* sample = alpha.samples + x * alpha.step;
        // A sample is zero only when all its bytes are: the 16-bit bytes 01 00 are not
        // transparent.
        bool zero = true;
        for (std::size_t b = 0; b < bytes; ++b)
            zero = zero && sample[b] == 0;
        if (zero) return true;
    }
    return false;
}

bool HasPixelBelowOpaque(const TRowSamples& row, const TSampleFormat& format, std::uint32_t width) {
    if (!format.Alpha) return false;
    const TRowSamples::TChannel alpha = row.channels[format.ColourChannels()];
    const std::size_t bytes = format.BytesPerSample();
    if (bytes == 1 && alpha.step == 1) {
        // Eight samples at a time: an opaque row is looked at whole.
        std::size_t x = 0;
        // The bound keeps the eight-byte load inside the row: at width 13 this loop takes samples
        // 0 to 7 and the next one 8 to 12.
        for (; x + 8 <= width; x += 8) {
            std::uint64_t word;
            std::memcpy(&word, alpha.samples + x, sizeof word);
            if (word != ~std::uint64_t{0}) return true;
        }
        for (; x < width; ++x)
            if (alpha.samples[x] != 0xFF) return true;
        return false;
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* sample = alpha.samples + x * alpha.step;
        for (std::size_t b = 0; b < bytes; ++b)
            if (sample[b] != 0xFF) return true;
    }
    return false;
}

namespace {

// Rows are looked at in parts of about this many pixels, so that the look ends soon after a
// pixel below opaque is found.
constexpr std::uint32_t kLookPixels = std::uint32_t{1} << 18;

class TBelowOpaque final : public TRowSink {
  public:
    TBelowOpaque(const TSampleFormat& format, std::uint32_t width) : format_(format), width_(width) {}
    void Row(const TRowSamples& row) override {
        // Row cannot end a read, so the rest of a part still arrives after a find and is passed
        // over.
        if (!found) found = HasPixelBelowOpaque(row, format_, width_);
    }
    bool found = false;

  private:
    TSampleFormat format_;
    std::uint32_t width_;
};

} // namespace

bool SomeAlphaBelowOpaque(const TPixelRows& rows) {
    const TSampleFormat format = rows.Format();
    if (!format.Alpha) return false;
    TBelowOpaque look(format, rows.Width());
    // Width 1000 gives parts of 262 rows. A row wider than the whole part would give 0, and y
    // would never advance; hence at least 1.
    const std::uint32_t part =
        std::max<std::uint32_t>(1, kLookPixels / std::max<std::uint32_t>(rows.Width(), 1));
    for (std::uint32_t y = 0; y < rows.Height() && !look.found; y += part)
        rows.ReadRows(y, std::min(part, rows.Height() - y), look);
    return look.found;
}

} // namespace psdkvx
