// The largest image the program holds, and how a size is put in words, for the image and for
// the reader that checks a layer before its image exists.
#pragma once

#include <cstdint>
#include <string>

namespace psdkvx {

// A ceiling well above any layer a PSD can hold (30000 x 30000) that keeps every byte count
// of an image, its rows and its PNG data far inside 64-bit and zlib arithmetic.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 30;

// "W x H pixels"
inline std::string SizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace psdkvx
