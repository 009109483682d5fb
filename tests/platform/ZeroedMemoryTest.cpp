// Sample memory: every block handed out reads as zero, whatever was written to and given back
// before, and blocks never overlap, across the shared regions small blocks are cut from.
#include "platform/ZeroedAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace psdkvx {
namespace {

using TSamples = std::vector<std::uint8_t, TZeroedAllocator<std::uint8_t>>;

bool AllZero(const TSamples& samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::uint8_t s) { return s == 0; });
}

TEST(ZeroedMemory, BlocksAreZeroAndApartThroughManyRegions) {
    std::mt19937 random(7);
    std::vector<TSamples> live;
    // Sizes from a byte to 384 KiB, and a few mapped on their own, about 60 MiB in all:
    // several shared regions are filled, and some emptied and given back on the way.
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = round % 50 == 0 ? (std::size_t{2} << 20) + round
                                                 : std::size_t{1} + random() % (std::size_t{384} << 10);
        live.emplace_back(size);
        ASSERT_TRUE(AllZero(live.back())) << "block " << round << " of " << size << " bytes";
        std::fill(live.back().begin(), live.back().end(), static_cast<std::uint8_t>(round % 255 + 1));
        if (random() % 3 == 0) live.erase(live.begin() + static_cast<long>(random() % live.size()));
    }
    // Each block still holds its own mark: none was handed out twice.
    for (const TSamples& block : live) {
        const std::uint8_t mark = block.front();
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [&](std::uint8_t s) { return s == mark; }));
    }
}

} // namespace
} // namespace psdkvx
