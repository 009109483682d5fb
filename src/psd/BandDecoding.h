// The decoding of prepared layers: their bands of rows decoded on every core, then the alpha
// decision, applied once per layer; layers decoded on demand get their rows here.
#pragma once

#include "LayerPreparation.h"
#include "LayerRows.h"
#include "ReadWatch.h"

#include <memory>
#include <string>
#include <vector>

namespace psdkvx {

struct TBandDecoding {
    const TByteSource& source;
    std::shared_ptr<const TByteSource> shared; // kept by layers decoded on demand
    std::shared_ptr<TRowScratchPool> scratchPool;
    const std::string& name; // the file, in error texts
    unsigned threads = 0;    // the most threads to decode on, this one included (0: one per processor)
};

// Decodes every band of work into records[i].Image (layers decoded on demand: only their alpha
// samples are looked at), then keeps a layer's alpha only where it makes some pixel fully
// transparent. Throws EPSDError; the first failure in file order is the one reported; throws
// EReadStopped when watch asked it to stop.
void DecodeBands(const TBandDecoding& decoding, std::vector<TPSDLayerRecord>& records,
                 std::vector<TLayerWork>& work, const TReadWatch& watch = {});

} // namespace psdkvx
