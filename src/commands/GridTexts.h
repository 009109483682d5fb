// The text cells of the layer grid: the headings and one row of texts per layer.
#pragma once

#include "psd/DocumentHeader.h"
#include "psd/PSDTypes.h"

#include <array>
#include <string>

namespace psdkvx {

inline constexpr int kGridColumns = 14;
inline constexpr int kPreviewColumn = 13; // shows the layer's image, never a text
using TGridRow = std::array<std::string, kGridColumns>;

// Row 0 of the grid: the 14 headings.
TGridRow GridHeadings();

// What a layer of this document holds, as column 1 and the exporter's report name it: "RGB" for
// 3 channels, else "RGBA", in a greyscale document "Grey" for 1 channel, else "GreyA", and "16"
// after it in a 16-bit document ("RGBA16", "Grey16").
std::string SamplesLabel(const TPSDHeader& header, std::uint16_t channelCount);

// Columns 0 to 12 of a layer row of this document (column 13 holds no text).
TGridRow GridRowTexts(const TPSDLayerRecord& record, const TPSDHeader& header);

} // namespace psdkvx
