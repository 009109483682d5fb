// Whether a layer keeps its alpha: only where it makes some pixel fully transparent; and, for an
// export that keeps soft transparency, wherever some pixel is less than opaque. The one rule,
// applied once over a layer's rows after everything that changes alpha; what follows (the PNG's
// colour type, the optimizer's option) reads the rows' format instead of looking again.
#pragma once

#include "PixelRows.h"

#include <cstdint>

namespace psdkvx {

// Whether some pixel of the row, `width` pixels in `format`, has an alpha of 0. False for a
// format without alpha.
bool HasTransparentPixel(const TRowSamples& row, const TSampleFormat& format, std::uint32_t width);

// Whether some pixel of the row has an alpha below 255. False for a format without alpha.
bool HasPixelBelowOpaque(const TRowSamples& row, const TSampleFormat& format, std::uint32_t width);
// Whether some pixel of the rows has an alpha below 255: reads them, front to back, until one does.
bool SomeAlphaBelowOpaque(const TPixelRows& rows);

} // namespace psdkvx
