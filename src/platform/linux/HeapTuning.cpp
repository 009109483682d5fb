/*
 * Sets glibc's heap trim and mapping thresholds, which also turns off their dynamic adjustment.
 */
#include "platform/posix/HeapTuning.h"

#include "platform/Tuning.h"

#include <malloc.h>

namespace psdkvx {

void TuneHeapForBatches() {
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThresholdBytes);
    mallopt(M_MMAP_THRESHOLD, kHeapMapThresholdBytes);
}

} // namespace psdkvx
