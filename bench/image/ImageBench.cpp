// PNG encoding next to the cost of deflate alone on the same filtered bytes, and the
// thumbnail drawing that runs on every paint of the layer grid.
#include "image/PngChunks.h"
#include "image/PngFilter.h"
#include "image/PngWriter.h"
#include "image/pngimage.h"
#include "toolkit/ByteSink.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace psdkvx {
namespace {

// Counts bytes and keeps none, so that only the encoder is measured.
class TCountingSink : public TByteSink {
  public:
    void Write(const std::uint8_t*, std::size_t count) override { total += count; }
    std::size_t total = 0;
};

// Smooth gradients and shapes with a little sensor noise, a soft-edged alpha: compresses
// like a photo, not like flat colour or pure noise.
const TPNGObject& PhotoImage() {
    static const TPNGObject image = [] {
        constexpr std::uint32_t size = 2048;
        TPNGObject result(size, size);
        result.AddAlphaPlane();
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0.0, 2.5);
        for (std::uint32_t y = 0; y < size; ++y) {
            std::uint8_t* colour = result.ColourRow(y);
            std::uint8_t* alpha = result.AlphaRow(y);
            for (std::uint32_t x = 0; x < size; ++x) {
                const double u = x / double(size), v = y / double(size);
                const double base[3] = {
                    120 + 90 * std::sin(6 * u + 2 * v) * std::cos(3 * v),
                    110 + 80 * std::sin(4 * v - 3 * u + 1),
                    100 + 70 * std::cos(5 * u * v + 2 * u),
                };
                for (int c = 0; c < 3; ++c)
                    colour[x * 3 + c] =
                        static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0.0, 255.0));
                const double r = std::hypot(u - 0.5, v - 0.5);
                alpha[x] = static_cast<std::uint8_t>(std::clamp((0.48 - r) * 2000.0, 0.0, 255.0));
            }
        }
        return result;
    }();
    return image;
}

double RawBytes(const TPNGObject& image) {
    return double(image.Width()) * image.Height() * (image.IsTransparent() ? 4 : 3);
}

void BM_EncodePng(benchmark::State& state) {
    TPNGObject image = PhotoImage();
    image.CompressionLevel(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        TCountingSink sink;
        image.SaveToStream(sink);
        size = sink.total;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(RawBytes(image) * double(state.iterations())));
    state.counters["png_bytes"] = double(size);
}
BENCHMARK(BM_EncodePng)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same image deflated in pieces on several threads; the argument is the thread count.
void BM_EncodePngThreads(benchmark::State& state) {
    TPNGObject image = PhotoImage();
    image.CompressionLevel(9);
    std::size_t size = 0;
    for (auto _ : state) {
        TCountingSink sink;
        WritePng(image, image.CompressionLevel(), sink, static_cast<unsigned>(state.range(0)));
        size = sink.total;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(RawBytes(image) * double(state.iterations())));
    state.counters["png_bytes"] = double(size);
}
BENCHMARK(BM_EncodePngThreads)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib alone on the filtered rows the encoder feeds it: the floor the encoder is measured against.
void BM_DeflateFilteredRows(benchmark::State& state) {
    const TPNGObject& image = PhotoImage();
    std::vector<std::uint8_t> filtered(PngFilteredRowSize(image) * image.Height());
    FilterRows(image, 0, image.Height(), filtered.data());
    std::vector<std::uint8_t> out(kMaxIdatSize);
    std::size_t size = 0;
    for (auto _ : state) {
        z_stream stream{};
        // zlib's defaults are the PNG's settings: a 15-bit window, memory level 8, default strategy.
        deflateInit(&stream, static_cast<int>(state.range(0)));
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uInt>(filtered.size());
        int result = Z_OK;
        size = 0;
        while (result != Z_STREAM_END) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, Z_FINISH);
            size += out.size() - stream.avail_out;
        }
        deflateEnd(&stream);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(RawBytes(image) * double(state.iterations())));
    state.counters["zlib_bytes"] = double(size);
}
BENCHMARK(BM_DeflateFilteredRows)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterRows(benchmark::State& state) {
    const TPNGObject& image = PhotoImage();
    std::vector<std::uint8_t> row(PngFilteredRowSize(image));
    for (auto _ : state) {
        for (std::uint32_t y = 0; y < image.Height(); ++y)
            FilterRows(image, y, 1, row.data());
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(RawBytes(image) * double(state.iterations())));
}
BENCHMARK(BM_FilterRows)->Unit(benchmark::kMillisecond);

// One paint of the grid: 255 layer images drawn as 64 x 64 thumbnails.
void BM_DrawThumbnails(benchmark::State& state) {
    TPNGObject layer(512, 512);
    layer.AddAlphaPlane();
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x) {
            layer.ColourRow(y)[x * 3] = static_cast<std::uint8_t>(x);
            layer.AlphaRow(y)[x] = static_cast<std::uint8_t>(x + y);
        }
    TBitmap32 surface(16 * 64, 16 * 64, RGB32(255, 255, 255));
    for (auto _ : state) {
        for (int i = 0; i < 255; ++i) {
            const int left = (i % 16) * 64, top = (i / 16) * 64;
            layer.Draw(surface, {left, top, left + 64, top + 64});
        }
        benchmark::DoNotOptimize(surface.Bits());
    }
    state.SetItemsProcessed(state.iterations() * 255);
}
BENCHMARK(BM_DrawThumbnails)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace psdkvx
