// The decoding of prepared layers: each layer's rows built from its channels, their bands read
// on every core (into the layer's image, or only their alpha for layers decoded on demand),
// then the alpha decision, applied once per layer over those rows.
#pragma once

#include "ChannelPlanes.h"
#include "LayerPreparation.h"
#include "LayerRows.h"
#include "ReadProgress.h"

#include <memory>
#include <string>
#include <vector>

namespace psdkvx {

struct TBandDecoding {
    std::shared_ptr<const TByteSource> source; // kept by layers decoded on demand
    const TChannelPlanes& planes;
    const std::string& name; // the file, in error texts
    unsigned threads = 0;    // the most threads to decode on, this one included (0: one per processor)
};

// Decodes every band of work into records[i].Image (layers decoded on demand: only their alpha
// samples are looked at, and they get their Rows), then keeps a layer's alpha only where it
// makes some pixel fully transparent. Throws EPSDError; the first failure in file order is the
// one reported; throws EReadStopped when progress asked it to stop.
void DecodeBands(const TBandDecoding& decoding, std::vector<TPSDLayerRecord>& records,
                 std::vector<TLayerWork>& work, const TReadProgress& progress = {});

} // namespace psdkvx
