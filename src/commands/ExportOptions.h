// How a save shapes each PNG it writes. The defaults write every exported layer's stored
// pixels at its stored place, as the program always has; every option changes that only when
// it is set, so a save without options writes the same bytes as ever.
#pragma once

#include <cstdint>

namespace psdkvx {

struct TExportOptions {
    // Bits per sample of a 16-bit document's PNGs: 8, each sample the nearest 8-bit value (as
    // the window shows it), or 16, the samples as stored. An 8-bit document's PNGs are 8-bit.
    std::uint8_t PngDepth = 8;

    bool operator==(const TExportOptions&) const = default;
};

} // namespace psdkvx
