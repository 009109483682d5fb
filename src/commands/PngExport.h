// Writing the exported layers' PNG files on every core.
#pragma once

#include "image/PixelRows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

inline constexpr int kExportCompressionLevel = 9;

struct TPngJob {
    const TPixelRows* rows; // a layer image, or a layer's rows decoded as they are written
    std::string path;
    int level = kExportCompressionLevel;
    // The size of the file at path when it is known to hold this PNG already (an earlier save
    // wrote exactly these rows there): nothing is decoded, encoded or written for it.
    std::optional<std::uint64_t> inPlaceBytes;
};

// What a caller of WritePngs may watch and decide while it runs.
struct TPngWatch {
    // Asked before each job is started, in job order and one call at a time. Once it answers
    // true no further job is started; jobs already started finish whole and are put in place.
    std::function<bool()> StopRequested;
    // Told of each PNG once its file is complete and in place, with the file's size, in job
    // order, on whichever writing thread put it there; calls never overlap.
    // changed is false when the file already there held exactly these bytes and was left alone.
    std::function<void(std::size_t job, std::uint64_t bytes, bool changed)> Written;
};

// Writes every job's PNG, each whole through its own temporary file, on up to `threads`
// threads (0: one per processor). Layers are taken in order; a large layer that would leave
// cores idle (fewer large layers left than threads) has its pieces deflated in parallel. The
// bytes of every file are the same whatever the thread count. Files are put in place in job
// order. The first file that cannot be written stops the save: the files before it are
// complete and in place, none after it is (nor any temporary file), no file is started once
// its failure is known, and its error is passed on once every thread has stopped. A PNG whose
// rows' source changed before it was put in place (SourceChanged) fails with EDocumentChanged.
// Returns false when watch.StopRequested stopped it before every job was started.
bool WritePngs(const std::vector<TPngJob>& jobs, unsigned threads, const TPngWatch& watch = {});

} // namespace psdkvx
