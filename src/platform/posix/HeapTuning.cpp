#include "HeapTuning.h"

namespace psdkvx {

void TuneHeapForBatches() {
    // The C library's defaults: it has no settings of this kind.
}

} // namespace psdkvx
