// Writing the exported layers' PNG files on every core.
#pragma once

#include "image/PixelRows.h"

#include <string>
#include <vector>

namespace psdkvx {

inline constexpr int kExportCompressionLevel = 9;

struct TPngJob {
    const TPixelRows* rows; // a layer image, or a layer's rows decoded as they are written
    std::string path;
    int level = kExportCompressionLevel;
};

// Writes every job's PNG, each whole through its own temporary file, on up to `threads`
// threads (0: one per processor). Layers are taken in order; a large layer that would leave
// cores idle (fewer large layers left than threads) is itself deflated in pieces in parallel.
// The first error stops the save: files already written stay, no further file is started,
// and the error of the earliest failing job is passed on once every thread has stopped.
void WritePngs(const std::vector<TPngJob>& jobs, unsigned threads);

} // namespace psdkvx
