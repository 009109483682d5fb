/*
 * Both calls work on one list of regions under one lock, and Release finds a block's region by
 * comparing addresses, so blocks carry no header.
 */
#include "ZeroedRegions.h"

#include <algorithm>

namespace psdkvx {

namespace {

constexpr std::size_t kBlockAlignment = 64;

} // namespace

void* TZeroedRegions::Allocate(std::size_t bytes) {
    // Whole multiples of 64 keep the next block aligned too: 65 becomes 128, and 0 becomes 64, so
    // even empty blocks get distinct addresses.
    bytes = (std::max<std::size_t>(bytes, 1) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    const std::lock_guard<std::mutex> hold(lock_);
    if (regions_.empty() || regions_.back().used + bytes > regionBytes_) {
        regions_.reserve(regions_.size() + 1); // no failure once the region is mapped
        auto* base = static_cast<std::uint8_t*>(pages_.map(regionBytes_));
        regions_.push_back({base, 0, 0});
    }
    // The last region is the one blocks are cut from.
    TRegion& region = regions_.back();
    void* block = region.base + region.used;
    region.used += bytes;
    ++region.live;
    return block;
}

void TZeroedRegions::Release(void* block) noexcept {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto* address = static_cast<const std::uint8_t*>(block);
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        TRegion& region = regions_[i];
        if (address < region.base || address >= region.base + regionBytes_) continue;
        if (--region.live == 0) Unmap(i);
        return;
    }
}

// Called with lock_ held. Erasing shifts later regions down, so Release returns at once; if the
// last region goes, Allocate resumes cutting the one before at its used mark.
void TZeroedRegions::Unmap(std::size_t i) noexcept {
    pages_.unmap(regions_[i].base, regionBytes_);
    regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace psdkvx
