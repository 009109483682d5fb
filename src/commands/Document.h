// The loaded document: the layer table and the file it came from.
#pragma once

#include "psd/PSDTypes.h"

#include <cstdint>
#include <string>

namespace psdkvx {

struct TDocument {
    std::string FileName; // full path of the PSD, as chosen
    std::uint16_t LayerCount = 0;
    TPSDLayerRecordArray Layers;
};

// Which of the two commands the user can run.
struct TCommandState {
    bool LoadAvailable = true;
    bool SaveAvailable = false;
};

} // namespace psdkvx
