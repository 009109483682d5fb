#include "platform/ZeroedAllocator.h"

#include "platform/Tuning.h"
#include "platform/ZeroedPages.h"
#include "toolkit/ZeroedRegions.h"

namespace psdkvx::zeroed_memory {

namespace {

// Blocks from kMappedBlockBytes (Tuning.h) on are mapped on their own, fresh pages being zero
// (MapZeroedPages); smaller ones are cut from shared regions of kZeroedRegionBytes.
TZeroedRegions& SharedRegions() {
    // Never destroyed: blocks may outlive static objects.
    static TZeroedRegions* regions = new TZeroedRegions({MapZeroedPages, UnmapPages}, kZeroedRegionBytes);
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
