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

struct TReadState {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<TReadState*>(png_get_io_ptr(png));
    if (state->position + count > state->bytes->size()) png_error(png, "read past the end of the data");
    std::memcpy(out, state->bytes->data() + state->position, count);
    state->position += count;
}

void ReportError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects with destructors between setjmp and any longjmp.
bool DecodeInto(const std::vector<std::uint8_t>& bytes, TDecoded& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &out.error, ReportError, IgnoreWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    TReadState state{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, ReadBytes);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        png_error(png, "unexpected bit depth or interlacing");
    const int colourType = png_get_color_type(png, info);
    if (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGBA)
        png_error(png, "unexpected colour type");
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.alpha = colourType == PNG_COLOR_TYPE_RGBA;
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    out.samples.resize(rowBytes * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y)
        png_read_row(png, out.samples.data() + y * rowBytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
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
        if (png.size() - at < 12) {
            ADD_FAILURE() << "a chunk header is cut short at offset " << at;
            break;
        }
        const std::uint32_t length = BigEndian32(&png[at]);
        if (png.size() - at - 12 < length) {
            ADD_FAILURE() << "a chunk's data is cut short at offset " << at;
            break;
        }
        TChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        chunk.data.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        const uLong crc = crc32(0, &png[at + 4], 4 + length);
        chunk.crcMatches = crc == BigEndian32(&png[at + 8 + length]);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

std::vector<std::uint8_t> InflateIdat(const std::vector<TChunk>& chunks) {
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

TDecoded DecodeWithLibpng(const std::vector<std::uint8_t>& png) {
    TDecoded decoded;
    if (!DecodeInto(png, decoded) && decoded.error.empty()) decoded.error = "libpng could not start";
    return decoded;
}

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

void FillNoise(TPNGObject& image, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* colour = image.ColourRow(y);
        for (std::size_t i = 0; i < std::size_t{image.Width()} * 3; ++i)
            colour[i] = static_cast<std::uint8_t>(random());
        if (std::uint8_t* alpha = image.AlphaRow(y)) {
            for (std::uint32_t x = 0; x < image.Width(); ++x) {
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
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.output += buffer;
    result.passed = ::pclose(pipe) == 0;
    return result;
#else
    (void)path;
    return std::nullopt;
#endif
}

std::string MakeTempFolder() {
    std::string pattern = ::testing::TempDir() + "psdkvx-image-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    return pattern;
}

} // namespace psdkvx::test
