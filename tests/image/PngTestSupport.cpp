/*
 * Helpers that check encoded PNG bytes from the outside. ParseChunks turns a byte stream into
 * chunks, and InflateIdat takes those chunks and returns the filtered scanlines that zlib unpacks.
 * FillNoise makes repeatable input images, while RunPngcheck hands a file on disk to an external
 * program. Bad data is recorded as a test failure and the helper still returns what it has, so
 * callers may get partial results.
 */
#include "PngTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace psdkvx::test {

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

} // namespace

std::vector<TChunk> ParseChunks(const std::vector<std::uint8_t>& png) {
    static const std::uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<TChunk> chunks;
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) {
        ADD_FAILURE() << "the stream does not start with the PNG signature";
        return chunks;
    }
    std::size_t at = 8;
    while (at < png.size()) {
        // Length, type and CRC take 4 bytes each, so even an empty chunk needs 12.
        if (png.size() - at < 12) {
            ADD_FAILURE() << "a chunk header is cut short at offset " << at;
            break;
        }
        const std::uint32_t length = BigEndian32(&png[at]);
        // Subtracting from what remains, not adding to the offset, keeps a huge length from
        // wrapping. With 20 bytes left, a length of 8 just fits and 9 fails.
        if (png.size() - at - 12 < length) {
            ADD_FAILURE() << "a chunk's data is cut short at offset " << at;
            break;
        }
        TChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        chunk.data.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        // The CRC covers type and data but not the length field. A mismatch is only stored in the
        // chunk; failing on it is up to the caller.
        const uLong crc = crc32(0, &png[at + 4], 4 + length);
        chunk.crcMatches = crc == BigEndian32(&png[at + 8 + length]);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

std::vector<std::uint8_t> InflateIdat(const std::vector<TChunk>& chunks) {
    // One zlib stream may be split between IDAT chunks at any byte, so they are joined before
    // inflating.
    std::vector<std::uint8_t> compressed;
    for (const auto& chunk : chunks)
        if (chunk.type == "IDAT") compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    z_stream stream{};
    EXPECT_EQ(inflateInit(&stream), Z_OK);
    stream.next_in = compressed.data();
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[16384];
    int result = Z_OK;
    // Truncated input also ends the loop: once inflate can make no progress it returns
    // Z_BUF_ERROR, not Z_OK.
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    } while (result == Z_OK);
    EXPECT_EQ(result, Z_STREAM_END) << "the IDAT data is not one complete zlib stream";
    EXPECT_EQ(stream.avail_in, 0u) << "bytes follow the end of the zlib stream";
    inflateEnd(&stream);
    return out;
}

void FillNoise(TPNGObject& image, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* colour = image.ColourRow(y);
        for (std::size_t i = 0; i < std::size_t{image.Width()} * 3; ++i)
            colour[i] = static_cast<std::uint8_t>(random());
        if (std::uint8_t* alpha = image.AlphaRow(y)) {
            for (std::uint32_t x = 0; x < image.Width(); ++x) {
                // Draws 0 and 1 give fully transparent and fully opaque; 2 and 3 take another
                // random byte.
                const auto r = random() % 4;
                alpha[x] = r == 0 ? 0 : r == 1 ? 255 : static_cast<std::uint8_t>(random());
            }
        }
    }
}

std::optional<TPngcheckResult> RunPngcheck(const std::string& path) {
#ifdef PSDKVX_PNGCHECK
    const std::string command = std::string("'") + PSDKVX_PNGCHECK + "' '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return TPngcheckResult{false, "pngcheck could not be started"};
    TPngcheckResult result;
    char buffer[512];
    // Lines longer than the buffer arrive in pieces and are joined again here.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.output += buffer;
    result.passed = ::pclose(pipe) == 0;
    return result;
#else
    (void)path;
    return std::nullopt;
#endif
}

} // namespace psdkvx::test
