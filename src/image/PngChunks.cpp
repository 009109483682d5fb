/*
 * Writes the signature and chunks of a PNG to a byte sink and gathers image data into IDAT chunks.
 * IHDR, IDAT and IEND each go through Chunk, which adds the length, type and CRC. TIdatWriter
 * collects bytes in one buffer, passes it to IDAT when it is full, and sends the rest in Finish.
 * The caller keeps the order the format fixes: signature, IHDR, the image data up to Finish, then
 * IEND.
 */
#include "PngChunks.h"

#include "Crc32.h"
#include "toolkit/ByteSink.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace psdkvx {

namespace {

constexpr std::uint8_t kCompressionMethodDeflate = 0;
constexpr std::uint8_t kFilterMethodAdaptive = 0;
constexpr std::uint8_t kInterlaceNone = 0;
// Width and height are limited to 2^31 - 1 by the format, like chunk lengths.
constexpr std::uint32_t kMaxDimension = 0x7FFFFFFFu;

void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

} // namespace

void TPngChunkWriter::Signature() {
    sink_.Write(kPngSignature, sizeof kPngSignature);
}

TColourType ColourTypeOf(const TSampleFormat& format) {
    if (format.Colour == TColourModel::Grey) return format.Alpha ? TColourType::GreyAlpha : TColourType::Grey;
    return format.Alpha ? TColourType::RGBA : TColourType::RGB;
}

void TPngChunkWriter::IHDR(std::uint32_t width, std::uint32_t height, const TSampleFormat& format) {
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension)
        throw std::logic_error("A PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels cannot be written");
    if (format.BitsPerSample != 8 && format.BitsPerSample != 16)
        throw std::logic_error("PNG images of " + std::to_string(format.BitsPerSample) +
                               " bits per sample are not written");
    // Thirteen bytes: width and height take four each, then bit depth, colour type, compression,
    // filter and interlace one each.
    std::uint8_t data[13];
    PutBigEndian32(data, width);
    PutBigEndian32(data + 4, height);
    data[8] = format.BitsPerSample;
    data[9] = static_cast<std::uint8_t>(ColourTypeOf(format));
    data[10] = kCompressionMethodDeflate;
    data[11] = kFilterMethodAdaptive;
    data[12] = kInterlaceNone;
    Chunk("IHDR", data, sizeof data);
}

void TPngChunkWriter::IDAT(const std::uint8_t* data, std::size_t count) {
    // An empty IDAT is legal but useless; writing one means the caller lost track of its buffer.
    if (count == 0) throw std::logic_error("An empty IDAT chunk was about to be written");
    Chunk("IDAT", data, count);
}

void TPngChunkWriter::IEND() {
    Chunk("IEND", nullptr, 0);
}

void TPngChunkWriter::Chunk(const char (&type)[5], const std::uint8_t* data, std::size_t count) {
    if (count > kMaxChunkLength)
        throw std::logic_error("A PNG chunk longer than 2^31 - 1 bytes cannot be written");
    std::uint8_t header[8];
    // The length counts the data alone, neither the type nor the CRC: 13 for IHDR, stored as 00 00
    // 00 0D.
    PutBigEndian32(header, static_cast<std::uint32_t>(count));
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<std::uint8_t>(type[i]);

    // The CRC covers the type and the data but not the length, so it starts at header + 4.
    TCrc32 crc;
    crc.Update(header + 4, 4);
    if (count > 0) crc.Update(data, count);
    std::uint8_t trailer[4];
    PutBigEndian32(trailer, crc.Value());

    sink_.Write(header, sizeof header);
    if (count > 0) sink_.Write(data, count);
    sink_.Write(trailer, sizeof trailer);
}

TIdatWriter::TIdatWriter(TPngChunkWriter& chunks) : chunks_(chunks), buffer_(kMaxIdatSize) {}

// count must not exceed the free room: the test is for an exactly full buffer, which a larger sum
// would miss. Sending a full buffer at once leaves used_ below the buffer's size between calls.
void TIdatWriter::Commit(std::size_t count) {
    used_ += count;
    if (used_ == buffer_.size()) {
        chunks_.IDAT(buffer_.data(), used_);
        used_ = 0;
    }
}

void TIdatWriter::Append(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        // Taking no more than the free room lets input longer than the buffer run on over several
        // chunks.
        const std::size_t n = std::min(count, FreeCount());
        std::copy_n(data, n, FreeSpace());
        data += n;
        count -= n;
        Commit(n);
    }
}

void TIdatWriter::Finish() {
    // After an exact fill Commit has left nothing behind, and IDAT throws on zero bytes, hence the
    // test.
    if (used_ > 0) chunks_.IDAT(buffer_.data(), used_);
    used_ = 0;
}

} // namespace psdkvx
