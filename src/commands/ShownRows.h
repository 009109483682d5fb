// A layer as its document shows it, as far as one PNG can hold it: its stored rows with alpha
// multiplied, in this order, by its mask -2, its mask -3, the masks of the groups around it
// from the innermost out (at the layer's place in the document), the alpha of the base it is
// clipped to (after the base's own masks; 0 outside the base's rectangle) and its fill opacity,
// each step rounded on its own (AlphaProduct.h); colour samples as stored. The PNG keeps the
// layer's rectangle: a mask only lowers alpha. Whether a layer is shown at all (hidden groups,
// hidden bases) is the export plan's question.
#pragma once

#include "Document.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace psdkvx {

struct TShownRows {
    // The rows a PNG is written from: with alpha when some pixel of the shown alpha is below 255
    // (soft transparency kept), else the stored colour alone.
    std::shared_ptr<const TPixelRows> Rows;
    // Whether something of the document changes the stored alpha (a mask, a clip base, a fill
    // opacity below 255 is applied); the alpha itself may still come out the same.
    bool Differs = false;
    // The project file's Alpha=: the layer's opacity times each group's around it from the
    // innermost out, then its base's for a clipped layer (a clipping group takes its base's
    // opacity), each step rounded on its own.
    std::uint8_t Opacity = 255;
    // The other records (by number) the rows are made from: the clip base, groups whose masks apply.
    std::vector<int> From;
};

// The layer's shown rows; reads the shown alpha once to decide whether it is kept. The layer's
// pixels must have been read on demand (they have Sources). Throws what reading its rows and
// masks throws (EPSDError for a mask that cannot be read).
TShownRows ShownRows(const TDocument& document, const TPSDLayerRecord& record);

// Whether the layer's own enabled masks and those of the groups around it lower some alpha of
// its stored rows: reads them. False for a layer without Sources.
bool MasksLowerAlpha(const TDocument& document, const TPSDLayerRecord& record);

} // namespace psdkvx
