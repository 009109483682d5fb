#include "platform/ZeroedAllocator.h"

#include "platform/Tuning.h"
#include "platform/ZeroedPages.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace psdkvx::zeroed_memory {

namespace {

constexpr std::size_t kBlockAlignment = 64;

// Blocks from kMappedBlockBytes (Tuning.h) on are mapped on their own, fresh pages being zero
// (MapZeroedPages); smaller ones are cut from shared regions of kZeroedRegionBytes.

// Regions hand out blocks front to back and never reuse a byte, so every block is still zero;
// a region is given back to the system as soon as its last block is released.
class TRegions {
  public:
    void* Allocate(std::size_t bytes) {
        bytes = (std::max<std::size_t>(bytes, 1) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
        const std::lock_guard<std::mutex> hold(lock_);
        if (regions_.empty() || regions_.back().used + bytes > kZeroedRegionBytes) {
            regions_.reserve(regions_.size() + 1); // no failure once the region is mapped
            auto* base = static_cast<std::uint8_t*>(MapZeroedPages(kZeroedRegionBytes));
            regions_.push_back({base, 0, 0});
        }
        // The last region is the one blocks are cut from.
        TRegion& region = regions_.back();
        void* block = region.base + region.used;
        region.used += bytes;
        ++region.live;
        return block;
    }

    void Release(void* block) noexcept {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto* address = static_cast<const std::uint8_t*>(block);
        for (std::size_t i = 0; i < regions_.size(); ++i) {
            TRegion& region = regions_[i];
            if (address < region.base || address >= region.base + kZeroedRegionBytes) continue;
            if (--region.live == 0) Unmap(i);
            return;
        }
    }

  private:
    struct TRegion {
        std::uint8_t* base;
        std::size_t used;
        std::size_t live; // blocks handed out and not yet released
    };

    void Unmap(std::size_t i) noexcept {
        UnmapPages(regions_[i].base, kZeroedRegionBytes);
        regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    std::mutex lock_;
    std::vector<TRegion> regions_;
};

TRegions& SharedRegions() {
    static TRegions* regions = new TRegions; // never destroyed: blocks may outlive static objects
    return *regions;
}

} // namespace

void* Allocate(std::size_t bytes) {
    if (bytes >= kMappedBlockBytes) return MapZeroedPages(bytes);
    return SharedRegions().Allocate(bytes);
}

void Release(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes >= kMappedBlockBytes)
        UnmapPages(block, bytes);
    else
        SharedRegions().Release(block);
}

} // namespace psdkvx::zeroed_memory
