// What a look over a source's alpha finds: where its pixels with some alpha lie, how many
// there are, and whether any of them is partly transparent. Trimming and the colour type of a
// reshaped PNG are decided from it; rows without alpha are opaque throughout.
#pragma once

#include "PixelRows.h"
#include "RectRows.h"

#include <cstdint>

namespace psdkvx {

struct TAlphaScan {
    // The smallest rectangle, in the rows' own pixels (the first row and column are 0), that
    // holds every pixel whose alpha is above 0; empty (0 x 0) when there is none.
    TPixelRect Bounds;
    std::uint64_t Visible = 0; // pixels whose alpha is above 0
    bool Partial = false;      // some pixel's alpha is above 0 and below the most
    // Whether some pixel of the rows is not fully opaque.
    bool AnyBelowOpaque(std::uint32_t width, std::uint32_t height) const {
        return Partial || Visible < std::uint64_t{width} * height;
    }
};

// Reads the rows' alpha once (ReadAlphaRows): in bands on up to `threads` threads (0: one per
// processor) where the rows can be read anywhere alike, else front to back on this thread. The
// answer is the same either way.
TAlphaScan ScanAlpha(const TPixelRows& rows, unsigned threads = 1);

} // namespace psdkvx
