// The image's samples in PNG order and the comparison of a decoded PNG with them, for either
// decoder (PngDecode.h).
#include "PngDecode.h"

namespace psdkvx::test {

// Gives 3 bytes per pixel, or 4 where the image has an alpha row, top row first and without filter
// bytes, which is the layout the decoder collects.
std::vector<std::uint8_t> InterleavedSamples(const TPNGObject& image) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* colour = image.ColourRow(y);
        const std::uint8_t* alpha = image.AlphaRow(y);
        for (std::uint32_t x = 0; x < image.Width(); ++x) {
            out.insert(out.end(), colour + x * 3, colour + x * 3 + 3);
            if (alpha != nullptr) out.push_back(alpha[x]);
        }
    }
    return out;
}

// Returns an empty string when the two agree, otherwise a text naming the first difference. The
// size, alpha and depth checks come first because the sample loop relies on them: once they pass,
// both sides have the same number of bytes.
std::string ComparePngBytesWithImage(const std::vector<std::uint8_t>& png, const TPNGObject& image) {
    const TDecoded decoded = DecodeWithLibpng(png);
    if (!decoded.error.empty()) return "libpng could not decode it: " + decoded.error;
    if (decoded.width != image.Width() || decoded.height != image.Height())
        return "size " + std::to_string(decoded.width) + "x" + std::to_string(decoded.height);
    if (decoded.alpha != image.IsTransparent()) return decoded.alpha ? "alpha, not none" : "no alpha";
    if (decoded.bitDepth != 8) return "16 bits per sample";
    std::vector<std::uint8_t> expected = InterleavedSamples(image);
    const std::size_t channels = decoded.Channels();
    if (decoded.grey) {
        // The image of a greyscale layer holds it as grey RGB: its red samples are the grey.
        const std::size_t rgb = decoded.alpha ? 4 : 3;
        std::vector<std::uint8_t> grey;
        for (std::size_t i = 0; i < expected.size(); i += rgb) {
            // A grey PNG can match only an image whose three colour samples are equal in each
            // pixel; the expected bytes are then reduced to one grey, plus alpha, per pixel.
            if (expected[i] != expected[i + 1] || expected[i] != expected[i + 2])
                return "a grey PNG of a colour image";
            grey.push_back(expected[i]);
            if (decoded.alpha) grey.push_back(expected[i + 3]);
        }
        expected = grey;
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (decoded.samples[i] != expected[i]) {
            // With RGB and a width of 10, byte 37 belongs to pixel 12, reported as 2,1.
            const std::size_t pixel = i / channels;
            return "pixel " + std::to_string(pixel % image.Width()) + "," +
                   std::to_string(pixel / image.Width()) + " differs";
        }
    return {};
}

// Runs FilterRows on the given rows and undoes its result, without the decoder's own unfilter
// code. It handles filter type 1 (left neighbour) alone.
std::vector<std::uint8_t> UnfilteredSamples(const TPixelRows& rows, std::uint32_t first,
                                            std::uint32_t count) {
    const std::size_t bpp = PngBytesPerPixel(rows);
    const std::size_t rowSize = PngFilteredRowSize(rows);
    std::vector<std::uint8_t> filtered(rowSize * count);
    FilterRows(rows, first, count, filtered.data());
    std::vector<std::uint8_t> samples;
    samples.reserve((rowSize - 1) * count);
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint8_t* row = filtered.data() + n * rowSize;
        // Any other filter type gives an empty result, which the caller's comparison must take as
        // a failure.
        if (row[0] != 1) return {};
        const std::size_t start = samples.size();
        // The left neighbour is read from the samples already restored. Counting from start keeps
        // the first pixel of a row from using the end of the row before.
        for (std::size_t i = 0; i + 1 < rowSize; ++i)
            samples.push_back(
                static_cast<std::uint8_t>(row[1 + i] + (i >= bpp ? samples[start + i - bpp] : 0)));
    }
    return samples;
}

std::vector<std::uint8_t> UnfilteredSamples(const TPixelRows& rows) {
    return UnfilteredSamples(rows, 0, rows.Height());
}

} // namespace psdkvx::test
