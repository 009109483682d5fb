// The loaded document: what its header says, the layer table and the file it came from.
#pragma once

#include "psd/DocumentHeader.h"
#include "psd/PSDTypes.h"

#include <cstdint>
#include <span>
#include <string>

namespace psdkvx {

struct TDocument {
    std::string FileName; // full path of the PSD, as chosen
    TPSDHeader Header;    // of the document loaded; all zero before a load
    std::uint16_t LayerCount = 0;
    TPSDLayerRecordArray Layers;

    // The records in use, in file order.
    std::span<TPSDLayerRecord> Records() { return Layers.InUse(LayerCount); }
    std::span<const TPSDLayerRecord> Records() const { return Layers.InUse(LayerCount); }
    // A record's index in the table (1 = the first layer of the file).
    int IndexOf(const TPSDLayerRecord& record) const { return Layers.IndexOf(record); }
};

} // namespace psdkvx
