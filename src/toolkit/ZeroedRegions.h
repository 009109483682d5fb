// The bookkeeping of the zeroed allocator's small blocks: blocks cut from shared regions of
// zeroed pages, front to back, never reusing a byte, so that every block is still zero; a region
// is given back as soon as its last block is released. Where the pages come from (the system)
// is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace psdkvx {

struct TZeroedPageSource {
    void* (*map)(std::size_t bytes);                        // zeroed pages; throws std::bad_alloc
    void (*unmap)(void* block, std::size_t bytes) noexcept; // gives back what map handed out
};

class TZeroedRegions {
  public:
    TZeroedRegions(TZeroedPageSource pages, std::size_t regionBytes)
        : pages_(pages), regionBytes_(regionBytes) {}

    // A zeroed block of at least bytes, aligned to 64; throws std::bad_alloc.
    void* Allocate(std::size_t bytes);
    void Release(void* block) noexcept;

  private:
    struct TRegion {
        std::uint8_t* base;
        std::size_t used;
        std::size_t live; // blocks handed out and not yet released
    };

    void Unmap(std::size_t i) noexcept;

    const TZeroedPageSource pages_;
    const std::size_t regionBytes_;
    std::mutex lock_;
    std::vector<TRegion> regions_;
};

} // namespace psdkvx
