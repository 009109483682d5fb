// Band decoding on documents made by the test writer: large layers on several cores, the
// alpha decision across bands, and the bound on threads.
#include "ReaderTestSupport.h"
#include "image/PngWriter.h"
#include "platform/AtomicFile.h"
#include "platform/FileErrors.h"
#include "platform/TestHooks.h"
#include "support/PngDecode.h"
#include "toolkit/ByteSink.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <span>
#include <unistd.h>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// A source that notes the most threads this process had while it was read.
class TThreadCountingSource final : public TByteSource {
  public:
    explicit TThreadCountingSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count, TReadBuffer&) const override {
        const std::size_t threads = ThreadsNow();
        std::size_t seen = most_.load();
        while (threads > seen && !most_.compare_exchange_weak(seen, threads)) {
        }
        return std::span<const std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(offset), count);
    }
    static std::size_t ThreadsNow() {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    }
    std::size_t Most() const { return most_.load(); }

  private:
    std::vector<std::uint8_t> bytes_;
    mutable std::atomic<std::size_t> most_{0};
};

// The caller's bound on threads holds for decoding at load too.
TEST(BandDecoding, DecodingKeepsToTheThreadBound) {
    TTestDocument document;
    // Bands of a million pixels: several jobs to share.
    document.layers = {RampLayer("a", 1024, 3000, TChannelCoding::PackBits, {-1, 0, 1, 2}),
                       RampLayer("b", 1024, 3000, TChannelCoding::Raw, {0, 1, 2})};
    const std::vector<std::uint8_t> bytes = WritePsd(document);
    for (unsigned threads : {1u, 2u}) {
        for (TPixels pixels : {TPixels::Decoded, TPixels::OnDemand}) {
            SCOPED_TRACE(threads);
            const std::size_t before = TThreadCountingSource::ThreadsNow();
            auto source = std::make_shared<TThreadCountingSource>(bytes);
            TTable table;
            LoadPSD(source, "case.psd", {false, pixels, threads}, table.count, *table.layers);
            ASSERT_EQ(table.count, 2);
            // Two threads show that the count sees the helpers decoding starts.
            EXPECT_EQ(source->Most(), before + threads - 1);
        }
    }
}

// Layers of over a million pixels are decoded in bands of rows on several cores, and files
// of over a few megabytes are read a piece at a time; both must give the written samples.
TEST(BandDecoding, LargeLayersFromLargeFiles) {
    constexpr std::uint32_t kWidth = 1024, kHeight = 1100; // two bands of rows
    const std::size_t n = std::size_t{kWidth} * kHeight;
    std::uint32_t noise = 99;
    auto noisy = [&](int id) {
        std::vector<std::uint8_t> samples(n);
        for (std::size_t i = 0; i < n; ++i) {
            noise = noise * 1103515245u + 12345u;
            // Flat stretches for PackBits runs, noise elsewhere; alpha never 0 ...
            samples[i] = (i / 700) % 3 == 0 ? static_cast<std::uint8_t>(60 + 3 * id)
                                            : static_cast<std::uint8_t>(noise >> 24);
            if (id == -1) samples[i] = std::max<std::uint8_t>(samples[i], 1);
        }
        return samples;
    };
    TTestDocument document;
    document.width = kWidth;
    document.height = kHeight;
    for (TChannelCoding coding :
         {TChannelCoding::Raw, TChannelCoding::PackBits, TChannelCoding::ZipPredicted}) {
        for (bool transparent : {false, true}) {
            TTestLayer layer;
            layer.name = "large";
            layer.right = kWidth;
            layer.bottom = kHeight;
            for (int id = -1; id <= 2; ++id)
                layer.channels.push_back({static_cast<std::int16_t>(id), coding, noisy(id), {}, {}});
            // ... but for one pixel in the last band, which keeps the alpha plane.
            if (transparent) layer.channels[0].samples[n - 5] = 0;
            document.layers.push_back(layer);
        }
    }
    const std::vector<std::uint8_t> bytes = WritePsd(document);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("psdkvx-large-" + std::to_string(::getpid()) + ".psd"))
            .string();
    WriteFileBytes(path, bytes);

    TTable fromFile;
    LoadFile(path, fromFile);
    const TTable fromMemory = Load(bytes);
    ASSERT_EQ(fromFile.count, document.layers.size());
    ASSERT_EQ(fromMemory.count, document.layers.size());
    for (int l = 1; l <= fromFile.count; ++l) {
        SCOPED_TRACE(l);
        const TTestLayer& written = document.layers[static_cast<std::size_t>(l - 1)];
        for (const TPNGObject* image : {fromFile[l].Image.get(), (*fromMemory.layers)[l].Image.get()}) {
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(ColourPlane(*image, c) ==
                            written.channels[static_cast<std::size_t>(c + 1)].samples);
            ASSERT_EQ(image->IsTransparent(), l % 2 == 0);
            if (image->IsTransparent()) {
                EXPECT_TRUE(AlphaPlane(*image) == written.channels[0].samples);
            }
        }
    }

    // Decoded on demand, straight from the file, as the batch export writes them: the same
    // samples, and the same PNG written in pieces on several threads as written whole.
    TTable onDemand;
    LoadFile(path, onDemand, {.Pixels = TPixels::OnDemand});
    ASSERT_EQ(onDemand.count, document.layers.size());
    for (int l = 1; l <= onDemand.count; ++l) {
        SCOPED_TRACE(l);
        ASSERT_NE(onDemand[l].Pixels(), nullptr);
        EXPECT_EQ(onDemand[l].Pixels()->IsTransparent(), l % 2 == 0);
        EXPECT_TRUE(UnfilteredSamples(*onDemand[l].Pixels()) == InterleavedSamples(*fromFile[l].Image));
    }
    const TPixelRows& packBits = *onDemand[4].Rows; // PackBits with alpha kept
    for (int l : {4, 6}) {                          // PackBits and zip, alpha kept
        SCOPED_TRACE(l);
        TMemorySink whole, pieces;
        WritePng(*onDemand[l].Rows, 1, whole, 1);
        WritePng(*onDemand[l].Rows, 1, pieces, 2, 256 << 10);
        for (const auto* png : {&whole.bytes, &pieces.bytes}) {
            const TDecoded back = DecodeWithLibpng(*png);
            ASSERT_EQ(back.error, "");
            EXPECT_TRUE(back.alpha);
            EXPECT_TRUE(back.samples == InterleavedSamples(*fromFile[l].Image));
        }
    }

    // The same file cut short inside the channel data: loading it fails, and so does writing
    // rows that are no longer there, leaving the PNG that was there before.
    ::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2));
    const std::string png = path + ".png";
    WriteFileBytes(png, {'o', 'l', 'd'});
    try {
        TAtomicFile file(png);
        WritePng(packBits, 1, file, 2);
        file.Commit();
        ADD_FAILURE() << "rows of a truncated file were written";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
    }
    EXPECT_EQ(ReadFileBytes(png), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    std::filesystem::remove(png);
    TTable cut;
    try {
        LoadFile(path, cut);
        ADD_FAILURE() << "a truncated file loaded";
    } catch (const EPSDError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": the file is damaged or truncated (layer 3, channel 1: "
                                                    "the channel's data runs past the end of the file)");
    }
    EXPECT_TRUE(cut.Untouched());
    std::filesystem::remove(path);
}

} // namespace
} // namespace psdkvx
