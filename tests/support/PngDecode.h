// Decoding PNG files with libpng, a decoder we did not write, to check our encoder's output
// (on Windows, where libpng is not at hand, with the tests' own decoder: PngDecodeZlib.cpp).
// Free of any test framework so that the fuzz targets can use it too.
#pragma once

#include "image/PngFilter.h"
#include "image/pngimage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace psdkvx::test {

struct TDecoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool alpha = false;
    bool grey = false;                 // colour type 0 or 4
    int bitDepth = 8;                  // 8 or 16
    std::vector<std::uint8_t> samples; // rows of grey, grey-alpha, RGB or RGBA samples; 16-bit ones
                                       // two bytes each, the most significant first
    std::string error;                 // empty when libpng decoded the stream

    unsigned Channels() const { return (grey ? 1u : 3u) + (alpha ? 1u : 0u); }
};

// Decodes a non-interlaced grey, grey-alpha, RGB or RGBA PNG of 8 or 16 bits per sample;
// anything else is an error.
TDecoded DecodeWithLibpng(const std::vector<std::uint8_t>& png);

// The same handing each row's samples to eachRow instead of keeping them (samples stays
// empty), for images too large to hold. eachRow must not throw.
using TRowVisitor = std::function<void(std::uint32_t y, const std::uint8_t* samples)>;
TDecoded DecodeRowsWithLibpng(const std::vector<std::uint8_t>& png, const TRowVisitor& eachRow);

// The image's samples in PNG order: RGB or RGBA per pixel, row by row.
std::vector<std::uint8_t> InterleavedSamples(const TPNGObject& image);

// The samples of rows first .. first + count - 1 in PNG order, rebuilt from the filtered rows
// the encoder is given; empty when a row does not carry the Sub filter type.
std::vector<std::uint8_t> UnfilteredSamples(const TPixelRows& rows, std::uint32_t first, std::uint32_t count);
std::vector<std::uint8_t> UnfilteredSamples(const TPixelRows& rows); // every row

// Empty when the PNG bytes hold exactly the image's size, colour type and samples, else what differs.
std::string ComparePngBytesWithImage(const std::vector<std::uint8_t>& png, const TPNGObject& image);

} // namespace psdkvx::test
