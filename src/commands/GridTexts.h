// The text cells of the layer grid: the headings and one row of texts per layer.
#pragma once

#include "psd/PSDTypes.h"

#include <array>
#include <string>

namespace psdkvx {

inline constexpr int kGridColumns = 14;
inline constexpr int kPreviewColumn = 13; // shows the layer's image, never a text
using TGridRow = std::array<std::string, kGridColumns>;

// Row 0 of the grid: the 14 headings.
TGridRow GridHeadings();

// Columns 0 to 12 of a layer row (column 13 holds no text).
TGridRow GridRowTexts(const TPSDLayerRecord& record);

} // namespace psdkvx
