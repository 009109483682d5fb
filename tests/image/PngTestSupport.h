// Reading back what the encoder wrote, with code we did not write: zlib's inflate for the
// raw image data, libpng for whole files, pngcheck for a second opinion.
#pragma once

#include "image/pngimage.h"
#include "support/PngDecode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx::test {

struct TChunk {
    std::string type;
    std::vector<std::uint8_t> data;
    bool crcMatches = false; // checked with zlib's crc32
};

// Splits a PNG byte stream after its signature into chunks; fails the test on bad framing.
std::vector<TChunk> ParseChunks(const std::vector<std::uint8_t>& png);

// Concatenates the IDAT chunks and inflates them with zlib.
std::vector<std::uint8_t> InflateIdat(const std::vector<TChunk>& chunks);

// Fills an image with reproducible noise; with alpha, the plane holds 0, 255 and values between.
void FillNoise(TPNGObject& image, std::uint32_t seed);

// pngcheck's verdict on a file, or nullopt when pngcheck is not installed.
struct TPngcheckResult {
    bool passed = false;
    std::string output;
};
std::optional<TPngcheckResult> RunPngcheck(const std::string& path);

} // namespace psdkvx::test
