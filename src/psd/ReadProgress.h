// What a caller is told and may decide while a document is read: how far the decoding got,
// and whether to stop it (a user who no longer wants to wait).
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace psdkvx {

struct TReadProgress {
    // Told how many layers are decoded out of how many, the count growing by one each time.
    // Called from the decoding threads, one call at a time.
    std::function<void(std::size_t decoded, std::size_t total)> LayersDecoded;
    // Asked before each piece of decoding is started, one call at a time. Once it answers
    // true no further piece is started and the reading ends with EReadStopped.
    std::function<bool()> StopRequested;
};

// The reading was stopped on request; nothing of the document reached the table.
class EReadStopped : public std::runtime_error {
  public:
    EReadStopped() : std::runtime_error("Reading stopped on request") {}
};

} // namespace psdkvx
