#include "AlphaDecision.h"

#include <cstring>

namespace psdkvx {

bool HasTransparentPixel(const TRowSamples& row, const TSampleFormat& format, std::uint32_t width) {
    if (!format.Alpha) return false;
    const TRowSamples::TChannel alpha = row.channels[format.ColourChannels()];
    const std::size_t bytes = format.BytesPerSample();
    if (bytes == 1 && alpha.step == 1) return std::memchr(alpha.samples, 0, width) != nullptr;
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* sample = alpha.samples + x * alpha.step;
        bool zero = true;
        for (std::size_t b = 0; b < bytes; ++b)
            zero = zero && sample[b] == 0;
        if (zero) return true;
    }
    return false;
}

} // namespace psdkvx
