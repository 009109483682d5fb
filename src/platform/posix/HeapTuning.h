// How the heap is told to keep freed memory for a batch program, where the C library lets it be
// told (Linux's mallopt); elsewhere it keeps its own defaults.
#pragma once

namespace psdkvx {

void TuneHeapForBatches();

} // namespace psdkvx
