// Whether a layer keeps its alpha: only where it makes some pixel fully transparent. The one
// rule, applied once over a layer's rows after everything that changes alpha; what follows
// (the PNG's colour type, the optimizer's option) reads the rows' format instead of looking again.
#pragma once

#include "PixelRows.h"

#include <cstdint>

namespace psdkvx {

// Whether some pixel of the row, `width` pixels in `format`, has an alpha of 0. False for a
// format without alpha.
bool HasTransparentPixel(const TRowSamples& row, const TSampleFormat& format, std::uint32_t width);

} // namespace psdkvx
