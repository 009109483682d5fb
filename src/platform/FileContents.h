// A whole file's bytes, read once into memory.
//
// The file is read rather than mapped: a mapping turns a file that another program cuts
// short while we read it into a crash, a read turns it into an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ZeroedAllocator.h"

namespace psdkvx {

class TFileContents {
  public:
    // Throws EFOpenError("Cannot open file <path>") when the file cannot be opened or read whole.
    explicit TFileContents(const std::string& path);

    std::span<const std::uint8_t> Bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t, TZeroedAllocator<std::uint8_t>> bytes_;
};

} // namespace psdkvx
