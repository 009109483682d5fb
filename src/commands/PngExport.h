// Writing the planned PNG files of a save on every core.
#pragma once

#include "ExportPlan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace psdkvx {

inline constexpr int kExportCompressionLevel = 9;

// What a caller of WritePngs is told and may decide while it runs.
struct TPngProgress {
    // Asked before each PNG is started, in plan order and one call at a time. Once it answers
    // true no further PNG is started; those already started finish whole and are put in place.
    std::function<bool()> StopRequested;
    // Told of each PNG (its index in the plan) once its file is complete and in place, with the
    // file's size, in plan order, on whichever writing thread put it there; calls never overlap.
    // changed is false when the file already there held exactly these bytes and was left alone.
    std::function<void(std::size_t png, std::uint64_t bytes, bool changed)> Written;
};

// Writes every planned PNG at level 9 to its path, each whole through its own temporary file,
// on up to `threads` threads (0: one per processor); every PNG must have a path. inPlace[i],
// where given, is the size of the file at PNG i's path when it is known to hold that PNG
// already (an earlier save wrote exactly these rows there): nothing is decoded, encoded or
// written for it. Layers are taken in order; a large layer that would leave cores idle (fewer
// large layers left than threads) has its pieces deflated in parallel. The bytes of every file
// are the same whatever the thread count. Files are put in place in plan order. The first file
// that cannot be written stops the save: the files before it are complete and in place, none
// after it is (nor any temporary file), no file is started once its failure is known, and its
// error is passed on once every thread has stopped. A PNG whose rows' source changed before it
// was put in place (SourceChanged) fails with EDocumentChanged. Returns false when
// progress.StopRequested stopped it before every PNG was started.
bool WritePngs(const TExportPlan& plan, const std::vector<std::optional<std::uint64_t>>& inPlace,
               unsigned threads, const TPngProgress& progress = {});

} // namespace psdkvx
