// The numbers the program's speed was tuned with, in one place, each with why it has its value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

// Layers are decoded at load in bands of rows of about this many pixels: enough bands to share
// a large layer between the cores, few enough that each is worth a job.
inline constexpr std::uint32_t kBandPixels = std::uint32_t{1} << 20;

} // namespace psdkvx
