// Where a layer's PNG lies and what it holds under the export's placement options: its extent
// (stored, trimmed or the canvas), then the scale, then the padding, each an adapter over the
// rows before it. The rectangle is in the output's pixels, which are the document's unless
// the document is scaled.
#pragma once

#include "ExportOptions.h"
#include "image/PixelRows.h"
#include "image/RectRows.h"

#include <memory>
#include <optional>

namespace psdkvx {

struct TPlacement {
    TPixelRect Placed;
    std::shared_ptr<const TPixelRows> Rows;
};

// The layer whose pixels are rows, stored at `stored` on a canvas of canvasWidth x
// canvasHeight, placed as options say. Where the options change its pixels the rows keep an
// alpha channel only when some output alpha is below the most; otherwise they are the layer's
// rows as they are. Nothing when the extent leaves no pixel whose alpha is above 0. The looks at
// alpha this takes run on up to `threads` threads.
std::optional<TPlacement> PlaceLayer(std::shared_ptr<const TPixelRows> rows, const TPixelRect& stored,
                                     std::uint32_t canvasWidth, std::uint32_t canvasHeight,
                                     const TExportOptions& options, unsigned threads = 1);

} // namespace psdkvx
