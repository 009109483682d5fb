// The PNG encoder: exact bytes where the format fixes them, round trips through libpng
// and pngcheck everywhere else, and failed writes that must not pass unnoticed.
#include "PngTestSupport.h"
#include "image/Crc32.h"
#include "image/PngChunks.h"
#include "image/PngSplitDeflate.h"
#include "image/PngWriter.h"
#include "image/pngimage.h"
#include "platform/FileErrors.h"
#include "platform/TempFolder.h"
#include "platform/TestHooks.h"
#include "toolkit/ByteSink.h"
#include "toolkit/WorkerPool.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace psdkvx {
namespace {

using test::ParseChunks;
using Bytes = std::vector<std::uint8_t>;

// The level comes from the image itself, so a test that needs a particular one calls
// CompressionLevel(level) before encoding.
Bytes Encode(const TPNGObject& image) {
    TMemorySink sink;
    image.SaveToStream(sink);
    return sink.bytes;
}

// Opening truncates whatever was there. The stream's destructor flushes and closes, so the bytes
// can be read back as soon as the function returns.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(Crc32Test, CheckValueAndPiecewiseUpdates) {
    const std::string text = "123456789";
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits, so it pins the
    // polynomial, bit order, start value and final inversion together.
    EXPECT_EQ(Crc32(data, text.size()), 0xCBF43926u);
    TCrc32 crc;
    crc.Update(data, 4);
    // The nine bytes arrive as 4 + 0 + 5. The empty update must leave the running value as it was,
    // or the last five bytes continue from a wrong state.
    crc.Update(data + 4, 0);
    crc.Update(data + 4, 5);
    EXPECT_EQ(crc.Value(), 0xCBF43926u);
    // No data is a legal input even with a null pointer, and its CRC is 0.
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Long inputs take another path (lanes joined afterwards): zlib's CRC-32 is the reference,
// at lengths around the cut, with a prefix already in the register and odd remainders.
TEST(Crc32Test, LongInputsMatchZlib) {
    // The longest run below takes a prefix of 7 and then 300001 - 7 bytes, which is exactly this
    // buffer.
    std::vector<std::uint8_t> bytes(300001);
    std::uint32_t noise = 5;
    for (auto& b : bytes) {
        // Unsigned overflow is intended here: it makes a repeatable generator modulo 2^32. The
        // byte is taken from the top because the low bits of such a generator repeat after short
        // periods.
        noise = noise * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(noise >> 24);
    }
    for (std::size_t length : {4095, 4096, 4097, 4099, 65535, 65539, 300001 - 7}) {
        for (std::size_t prefix : {0, 7}) {
            TCrc32 crc;
            crc.Update(bytes.data(), prefix);
            crc.Update(bytes.data() + prefix, length);
            // zlib gets prefix and data in one call while TCrc32 gets them in two, so a mistake in
            // carrying the register over from the first update shows as a difference. crc32(0,
            // nullptr, 0) yields zlib's start value.
            const uLong expected =
                crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(prefix + length));
            EXPECT_EQ(crc.Value(), expected) << length << " bytes after " << prefix;
        }
    }
}

// The uncompressed image data of tiny images, byte for byte.
struct TRawDataCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool alpha;
    Bytes rgba; // pixels as RGBA, alpha ignored for RGB
    // For each row, the filter byte 0x01 (Sub) and then, for each sample, its difference from the
    // same channel one pixel to the left. The first pixel has no left neighbour and stands
    // unchanged.
    Bytes expected;
};

// GoogleTest finds this overload through the namespace of the argument and prints the name in
// failure messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const TRawDataCase& c, std::ostream* os) {
    *os << c.name;
}

class RawDataTest : public ::testing::TestWithParam<TRawDataCase> {};

// In Rgba2x1 the second pixel 15, 25, 35, 0 follows 10, 20, 30, 255 and becomes 5, 5, 5, 1, as 0 -
// 255 is 1 modulo 256. In Rgb2x2Wraps, 10 after 200 becomes 66, and the second row begins with a
// plain 1, 2, 3 whatever stood above it.
TEST_P(RawDataTest, InflatedIdatIsSubFilteredRows) {
    const auto& c = GetParam();
    TPNGObject image(c.width, c.height);
    if (c.alpha) image.AddAlphaPlane();
    for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t x = 0; x < c.width; ++x) {
            // The case table has four bytes per pixel, but the image keeps colour in rows of three
            // bytes per pixel and alpha in a separate plane, so each pixel is split between the
            // two.
            const std::uint8_t* p = &c.rgba[(y * c.width + x) * 4];
            std::memcpy(image.ColourRow(y) + x * 3, p, 3);
            if (c.alpha) image.AlphaRow(y)[x] = p[3];
        }
    EXPECT_EQ(test::InflateIdat(ParseChunks(Encode(image))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawDataTest,
    ::testing::Values(TRawDataCase{"Rgb1x1", 1, 1, false, {10, 20, 30, 255}, {0x01, 0x0A, 0x14, 0x1E}},
                      TRawDataCase{"Rgba2x1",
                                   2,
                                   1,
                                   true,
                                   {10, 20, 30, 255, 15, 25, 35, 0},
                                   {0x01, 0x0A, 0x14, 0x1E, 0xFF, 0x05, 0x05, 0x05, 0x01}},
                      // Subtraction wraps modulo 256, and every row starts afresh with its own filter byte.
                      TRawDataCase{"Rgb2x2Wraps",
                                   2,
                                   2,
                                   false,
                                   {200, 0, 5, 0, 10, 255, 7, 0, 1, 2, 3, 0, 0, 0, 0, 0},
                                   {0x01, 200, 0, 5, 66, 255, 2, 0x01, 1, 2, 3, 255, 254, 253}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PngStructureTest, SignatureIhdrAndIendBytes) {
    TPNGObject image(640, 480);
    image.AddAlphaPlane();
    const Bytes png = Encode(image);
    // The 8 signature bytes, then the IHDR length 13 and type, width 0x280 = 640 and height 0x1E0
    // = 480 with the high byte first, 8 bits per sample, colour type 6 (RGB with alpha), and zeros
    // for compression, filter method and no interlacing.
    const Bytes head = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00,
                        0x00, 0x0D, 'I',  'H',  'D',  'R',  0x00, 0x00, 0x02, 0x80,
                        0x00, 0x00, 0x01, 0xE0, 0x08, 0x06, 0x00, 0x00, 0x00};
    // After the 29 bytes of head there must be room for the CRC of IHDR (4) and the whole IEND
    // chunk (12), otherwise the iterator arithmetic below would leave the buffer.
    ASSERT_GE(png.size(), head.size() + 4 + 12);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    // IEND has no data, so its length is zero and its CRC covers the type alone. That makes all
    // twelve bytes the same in every PNG.
    const Bytes iend = {0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(Bytes(png.end() - 12, png.end()), iend);

    // Exactly signature, IHDR, IDAT..., IEND, each chunk with a CRC that zlib agrees with.
    const auto chunks = ParseChunks(png);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i)
        EXPECT_EQ(chunks[i].type, "IDAT");
    for (const auto& chunk : chunks)
        EXPECT_TRUE(chunk.crcMatches) << chunk.type;
}

// Without an alpha plane the colour type is 2 instead of 6. The rest of the 13 data bytes keeps
// the same layout.
TEST(PngStructureTest, RgbColourTypeInIhdr) {
    const auto chunks = ParseChunks(Encode(TPNGObject(3, 2)));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0}));
}

TEST(PngStructureTest, CompressedDataSplitsIntoFullIdatChunks) {
    // Noise does not compress, so this needs about 16 chunks at any level.
    for (int level : {0, 9}) {
        TPNGObject image(512, 512);
        image.AddAlphaPlane();
        test::FillNoise(image, 7);
        image.CompressionLevel(level);
        const Bytes png = Encode(image);
        const auto chunks = ParseChunks(png);
        std::vector<std::size_t> sizes;
        for (const auto& chunk : chunks)
            if (chunk.type == "IDAT") sizes.push_back(chunk.data.size());
        // 512 rows of 2049 bytes are 1,049,088 bytes before compression, a little over sixteen
        // full chunks. The bound of ten leaves room for what the deflater saves.
        ASSERT_GE(sizes.size(), 10u) << "level " << level;
        // Every chunk but the last has to be full. The last one holds the remainder, which may be
        // a full chunk too but not an empty one.
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
            EXPECT_EQ(sizes[i], 65535u) << "chunk " << i;
        EXPECT_GT(sizes.back(), 0u);
        EXPECT_LE(sizes.back(), 65535u);
        const auto decoded = test::DecodeWithLibpng(png);
        ASSERT_EQ(decoded.error, "");
        // The comparison sits inside EXPECT_TRUE, so a mismatch prints one line and not a megabyte
        // of samples.
        EXPECT_TRUE(decoded.samples == test::InterleavedSamples(image)) << "level " << level;
    }
}

// The writer is driven directly here, without an image or deflate, so that the totals can hit the
// boundary exactly. 65535 bytes must give one chunk and no empty second one, 65536 a second chunk
// of one byte, and 200000 three full chunks and 3395 bytes.
TEST(PngStructureTest, IdatWriterCutsAtExactly65535AndNeverWritesAnEmptyChunk) {
    struct {
        std::size_t total;
        std::vector<std::size_t> chunks;
    } const cases[] = {{0, {}},
                       {1, {1}},
                       {65534, {65534}},
                       {65535, {65535}},
                       {65536, {65535, 1}},
                       {131070, {65535, 65535}},
                       {200000, {65535, 65535, 65535, 3395}}};
    for (const auto& c : cases) {
        TMemorySink sink;
        TPngChunkWriter chunks(sink);
        // ParseChunks is otherwise handed whole PNGs, so this stream starts with the signature
        // too, although neither IHDR nor IEND follows.
        chunks.Signature();
        TIdatWriter idat(chunks);
        // Uneven pieces, so that appends straddle the chunk boundaries.
        const Bytes data(c.total, 0x11);
        for (std::size_t at = 0; at < c.total;) {
            // Piece sizes alternate between 7777 and 7778. The ninth starts at 62220 and ends at
            // 69997, across the first boundary at 65535. The minimum trims the last piece to what
            // is left.
            const std::size_t n = std::min<std::size_t>(c.total - at, 7777 + at % 3);
            idat.Append(data.data() + at, n);
            at += n;
        }
        // Bytes that do not fill a chunk are still held back at this point, so the last short
        // chunk depends on this call. For a total of 0 it must write nothing.
        idat.Finish();
        // Chunks of every type are collected, so an extra chunk of another kind would also break
        // the comparison.
        std::vector<std::size_t> sizes;
        for (const auto& chunk : ParseChunks(sink.bytes))
            sizes.push_back(chunk.data.size());
        EXPECT_EQ(sizes, c.chunks) << c.total << " bytes";
    }
}

// Odd sizes, both colour types, several levels: libpng must read back every sample.
struct TRoundTripCase {
    std::uint32_t width;
    std::uint32_t height;
    bool alpha;
    int level;
};

void PrintTo(const TRoundTripCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << (c.alpha ? " RGBA" : " RGB") << " level " << c.level;
}

class RoundTripTest : public ::testing::TestWithParam<TRoundTripCase> {};

TEST_P(RoundTripTest, LibpngDecodesExactlyTheSamples) {
    const auto& c = GetParam();
    TPNGObject image(c.width, c.height);
    if (c.alpha) image.AddAlphaPlane();
    // The seed depends on the size alone: all levels of one size and colour type compress the same
    // samples, while different sizes get different noise.
    test::FillNoise(image, c.width * 31 + c.height);
    image.CompressionLevel(c.level);
    const auto decoded = test::DecodeWithLibpng(Encode(image));
    // Decoding has to succeed before the samples mean anything. On failure this stops with
    // libpng's own message.
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_EQ(decoded.alpha, c.alpha);
    EXPECT_TRUE(decoded.samples == test::InterleavedSamples(image));
}

// Five sizes, two colour types and four levels make 40 cases. Images one pixel wide have no left
// neighbour in any row, and level 0 stores the data without compressing it.
std::vector<TRoundTripCase> RoundTripCases() {
    std::vector<TRoundTripCase> cases;
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 2}, {7, 5}, {257, 3}, {1, 300}};
    for (auto [w, h] : sizes)
        for (bool alpha : {false, true})
            for (int level : {0, 1, 7, 9})
                cases.push_back({w, h, alpha, level});
    return cases;
}

// Test names must be unique and made of letters, digits and underscores, so the name is built from
// all four fields, as in 257x3RgbaLevel9.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest, ::testing::ValuesIn(RoundTripCases()), [](const auto& param) {
    const auto& c = param.param;
    return std::to_string(c.width) + "x" + std::to_string(c.height) + (c.alpha ? "Rgba" : "Rgb") + "Level" +
           std::to_string(c.level);
});

// A sink that takes the first `budget` bytes and then fails like a full disk.
class TFailingSink : public TByteSink {
  public:
    explicit TFailingSink(std::size_t budget) : budget_(budget) {}
    void Write(const std::uint8_t* data, std::size_t count) override {
        // A write that uses up the budget exactly still succeeds, and the next one with data
        // fails. With 5 bytes left, a write of 8 stores 5 and throws, so the sink ends up holding
        // exactly its original budget.
        if (count > budget_) {
            bytes.insert(bytes.end(), data, data + budget_);
            budget_ = 0;
            throw EInOutError(ENOSPC);
        }
        bytes.insert(bytes.end(), data, data + count);
        budget_ -= count;
    }
    Bytes bytes;

  private:
    std::size_t budget_;
};

TEST(PngWriteFailureTest, ShortWriteAnywhereRaisesTheSinksError) {
    TPNGObject image(300, 300);
    image.AddAlphaPlane();
    test::FillNoise(image, 11);
    const std::size_t full = Encode(image).size();
    // The cuts fall before the signature, inside it and right after it (8), inside IHDR (20) and
    // after it (33), within the first IDAT (40000), and three bytes before its data ends: 33 + 8 +
    // 65535 = 65576 against 65573. Then come the middle, the start of IEND and its last byte.
    for (std::size_t budget :
         {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{20}, std::size_t{33},
          std::size_t{40000}, std::size_t{65535 + 33 + 5}, full / 2, full - 12, full - 1}) {
        TFailingSink sink(budget);
        try {
            image.SaveToStream(sink);
            ADD_FAILURE() << "a write cut off after " << budget << " bytes passed as success";
        } catch (const EInOutError& error) {
            EXPECT_STREQ(error.what(), "Disk full");
        }
        // Exactly the budget means that nothing was held back before the failure and that no later
        // write got through after it.
        EXPECT_EQ(sink.bytes.size(), budget);
    }
    // The same while other threads are still deflating later pieces: they are stopped and
    // waited for, and the sink's error is what comes out.
    for (std::size_t budget : {std::size_t{0}, std::size_t{40}, std::size_t{65535 + 33 + 5}, full / 2}) {
        TFailingSink sink(budget);
        // Pieces of 16 KiB cut even this small image into many, so work is still under way when
        // the sink throws.
        EXPECT_THROW(WritePng(image, image.CompressionLevel(), sink, 3, 16 * 1024), EInOutError) << budget;
        EXPECT_EQ(sink.bytes.size(), budget);
    }
}

TEST(PngLevelTest, LevelOutsideZeroToNineIsRefused) {
    TPNGObject image(1, 1);
    EXPECT_EQ(image.CompressionLevel(), 7);
    EXPECT_THROW(image.CompressionLevel(10), std::out_of_range);
    EXPECT_THROW(image.CompressionLevel(-1), std::out_of_range);
    // The refused values must leave the earlier level in place.
    EXPECT_EQ(image.CompressionLevel(), 7);
}

} // namespace
} // namespace psdkvx

namespace psdkvx {
namespace {

// Large images deflated in pieces must give the same image as the single stream, at
// practically the same size, and the same bytes on any number of threads.
struct TParallelCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool alpha;
    bool smooth; // gradients over noise: the dictionaries carry matches across the cuts
    int level;
    // One case passes 0 here. Whatever number of threads that leads to, the bytes must equal those
    // of one thread.
    unsigned threads;
};

void PrintTo(const TParallelCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelEncodeTest : public ::testing::TestWithParam<TParallelCase> {};

TEST_P(ParallelEncodeTest, PiecesMakeTheSameImage) {
    const auto& c = GetParam();
    TPNGObject image(c.width, c.height);
    if (c.alpha) image.AddAlphaPlane();
    test::FillNoise(image, c.width);
    // The noise already in the row is reduced to 0, 1 or 2 and added to a slope that differs by
    // channel. At y = 10, x = 7 (column 2, channel 1) this gives (2 + 10 * 2) / 4 = 5, plus 0 to
    // 2. The cast wraps large sums.
    if (c.smooth)
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width * 3; ++x)
                image.ColourRow(y)[x] =
                    static_cast<std::uint8_t>((x / 3 + y * (x % 3 + 1)) / 4 + image.ColourRow(y)[x] % 3);
    // Encode reads the level from the image while WritePng takes it as an argument, so both must
    // be given the same one.
    image.CompressionLevel(c.level);
    // Pieces of 1 MiB keep the images small enough for a quick test.
    constexpr std::size_t kTestPieceBytes = std::size_t{1} << 20;
    // With three pieces there is at least one that has neighbours on both sides. Fewer would leave
    // part of the joining untested.
    ASSERT_GE(PieceCount(image, kTestPieceBytes), 3u);

    const Bytes single = Encode(image);
    TMemorySink sink;
    WritePng(image, c.level, sink, c.threads, kTestPieceBytes);
    const Bytes& split = sink.bytes;
    // The cuts follow from the image alone: one thread deflating the pieces in turn writes
    // the very same bytes.
    TMemorySink oneThread;
    WritePng(image, c.level, oneThread, 1, kTestPieceBytes);
    EXPECT_TRUE(oneThread.bytes == split) << "the bytes depend on the thread count";

    const auto chunks = ParseChunks(split);
    std::vector<std::size_t> sizes;
    for (const auto& chunk : chunks) {
        EXPECT_TRUE(chunk.crcMatches) << chunk.type;
        if (chunk.type == "IDAT") sizes.push_back(chunk.data.size());
    }
    // back() on an empty vector is undefined, so this has to stop the test before the checks
    // below.
    ASSERT_FALSE(sizes.empty());
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 65535u) << "chunk " << i;
    EXPECT_GT(sizes.back(), 0u);
    // zlib's inflate checks the Adler-32 we combined from the pieces.
    EXPECT_EQ(test::InflateIdat(chunks), test::InflateIdat(ParseChunks(single)));
    // 43 bytes are the signature (8), the whole IHDR chunk (25), the length and type of the first
    // IDAT (8) and the two bytes of the zlib header.
    EXPECT_TRUE(std::equal(single.begin(), single.begin() + 43, split.begin()))
        << "signature, IHDR or zlib header";

    const auto decoded = test::DecodeWithLibpng(split);
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.samples == test::InterleavedSamples(image));
    // Cutting may change the size by half a percent at most, which is 15,000 bytes for a PNG of
    // 3,000,000.
    EXPECT_NEAR(double(split.size()) / double(single.size()), 1.0, 0.005)
        << split.size() << " against " << single.size() << " bytes";

    const test::TTempDir temp;
    const std::string path = temp / "split.png";
    WriteFile(path, split);
    // Without pngcheck this last step is left out and the test still counts, since everything
    // before it has been checked.
    if (const auto check = test::RunPngcheck(path)) {
        EXPECT_TRUE(check->passed) << check->output;
    }
}

// The cases mix levels, colour types and thread counts. In OneRowPerPiece a row takes 300000 * 4 +
// 1 = 1,200,001 bytes, more than the piece size of 1,048,576, so a piece has to hold at least one
// row even when that exceeds its target.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelEncodeTest,
    ::testing::Values(TParallelCase{"NoisyRgbaLevel9", 1024, 800, true, false, 9, 4},
                      TParallelCase{"NoisyRgbOddRowsLevel6", 1001, 1100, false, false, 6, 3},
                      TParallelCase{"NoisyRgbaLevel0", 700, 1100, true, false, 0, 2},
                      TParallelCase{"SmoothRgbLevel9", 1100, 1000, false, true, 9, 2},
                      TParallelCase{"SmoothRgbaAllProcessors", 1000, 850, true, true, 1, 0},
                      TParallelCase{"OneRowPerPiece", 300000, 4, true, false, 7, 2}),
    [](const auto& param) { return std::string(param.param.name); });

// The parameterised tests are registered under Cases/ParallelEncodeTest, so plain tests can use
// the same suite name without a clash.
TEST(ParallelEncodeTest, SmallImageWithThreadsIsTheSingleStream) {
    TPNGObject image(64, 64);
    image.AddAlphaPlane();
    test::FillNoise(image, 1);
    // The rows come to 64 * 257 = 16,448 bytes. If the threshold ever drops below that, this stops
    // the test instead of letting it compare something else.
    ASSERT_FALSE(IsDeflatedInPieces(image));
    TMemorySink sink;
    WritePng(image, image.CompressionLevel(), sink, 8);
    EXPECT_EQ(sink.bytes, Encode(image));
}

// An image of which two rows cannot be had, as rows decoded from a damaged file: reading one
// fails with its row number. With waitForLate the early one fails only once the late one has
// (or after a while), so that on several threads the later failure comes first in time.
class TRowsFailingAt final : public TPixelRows {
  public:
    TRowsFailingAt(const TPNGObject& image, std::uint32_t early, std::uint32_t late, bool waitForLate)
        : image_(image), early_(early), late_(late), waitForLate_(waitForLate) {}
    std::uint32_t Width() const override { return image_.Width(); }
    std::uint32_t Height() const override { return image_.Height(); }
    TSampleFormat Format() const override { return image_.Format(); }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override {
        for (std::uint32_t y = first; y < first + count; ++y) {
            if (y == late_) {
                lateFailed_ = true;
                throw std::runtime_error("row " + std::to_string(y));
            }
            if (y == early_) {
                for (int i = 0; i < 200 && waitForLate_ && !lateFailed_; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                throw std::runtime_error("row " + std::to_string(y));
            }
            image_.ReadRows(y, 1, sink);
        }
    }

  private:
    const TPNGObject& image_;
    std::uint32_t early_, late_;
    bool waitForLate_;
    // Set and read by different threads, hence atomic, and mutable because ReadRows is const.
    mutable std::atomic<bool> lateFailed_{false};
};

// Pieces are written in order, so a failing piece stops the PNG where one thread would have
// stopped: the same bytes before it and its error, not that of a later piece that failed first.
TEST(ParallelEncodeTest, TheFirstFailingPieceInOrderIsReported) {
    // Rows of 1025 bytes: pieces of 64 rows, then of 16 rows from row 128. Row 90 lies in the
    // second piece, row 170 in the seventh, which two threads already start before the second
    // piece is written.
    TPNGObject image(256, 256);
    image.AddAlphaPlane();
    test::FillNoise(image, 9);
    constexpr std::size_t kTestPieceBytes = 64 << 10;
    ASSERT_EQ(PieceCount(image, kTestPieceBytes), 4u);
    // Returns the error text and puts what was written up to the failure in written. The sink
    // stands outside the try block so that its bytes outlast the exception. If nothing is thrown,
    // the empty string fails the caller's comparison as well.
    auto write = [&](unsigned threads, Bytes& written) {
        TMemorySink sink;
        try {
            // Each call makes a fresh row source, so lateFailed_ starts out false, and the
            // temporary lives until WritePng has returned. A single thread meets row 90 before row
            // 170, so waiting there would just cost the two seconds.
            WritePng(TRowsFailingAt(image, 90, 170, threads > 1), 1, sink, threads, kTestPieceBytes);
            ADD_FAILURE() << "rows that cannot be read were written";
        } catch (const std::runtime_error& error) {
            written = sink.bytes;
            return std::string(error.what());
        }
        return std::string();
    };
    Bytes inOrder;
    // The run on one thread sets the yardstick: its error and its bytes are what every threaded
    // run must reproduce.
    EXPECT_EQ(write(1, inOrder), "row 90");
    for (unsigned threads : {2u, 4u}) {
        Bytes written;
        EXPECT_EQ(write(threads, written), "row 90") << threads << " threads";
        EXPECT_TRUE(written == inOrder) << threads << " threads";
    }
}

// Threads that cannot be started leave their pieces to those that did, for the same bytes;
// when none can start, the error is passed on instead of ending the program.
TEST(ParallelEncodeTest, ThreadsThatCannotStartLeaveThePiecesToTheOthers) {
    TPNGObject image(1024, 800);
    image.AddAlphaPlane();
    test::FillNoise(image, 4);
    constexpr std::size_t kTestPieceBytes = std::size_t{1} << 20;
    TMemorySink reference;
    WritePng(image, 1, reference, 1, kTestPieceBytes);
    // Both kinds of failure a thread start can raise: no memory, and the system_error that
    // std::thread throws when the system has no resources for another thread.
    const std::exception_ptr errors[] = {
        std::make_exception_ptr(std::bad_alloc()),
        std::make_exception_ptr(
            std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
    };
    for (const std::exception_ptr& error : errors) {
        // One thread starts and the later starts fail with the given error, so that one has to
        // deflate the pieces of all three.
        SetThreadStartFaultAfter(1, error);
        TMemorySink sink;
        EXPECT_NO_THROW(WritePng(image, 1, sink, 3, kTestPieceBytes));
        EXPECT_TRUE(sink.bytes == reference.bytes);
        // Now no thread starts at all, so the call has to fail with the injected error.
        SetThreadStartFaultAfter(0, error);
        try {
            TMemorySink none;
            WritePng(image, 1, none, 3, kTestPieceBytes);
            ADD_FAILURE() << "written although no thread could start";
        } catch (const std::exception& e) {
            // An exception_ptr cannot be read directly. Rethrowing it is the way to get at its
            // message, which is then compared with the one that came out of WritePng.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& injected) {
                EXPECT_STREQ(e.what(), injected.what());
            }
        }
    }
    // The fault setting outlives this test's objects, so it is cleared for the tests that follow.
    // The checks above are EXPECTs, which do not return early and so let the test get here.
    SetThreadStartFaultAfter(std::nullopt, nullptr);
}

} // namespace
} // namespace psdkvx
