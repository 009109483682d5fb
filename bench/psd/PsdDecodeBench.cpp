// Decoding throughput in MB/s of channel data: LoadPSD from memory on one large RGBA layer.
#include "psd/ByteSource.h"
#include "psd/PSDUnit.h"
#include "support/PsdWriter.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace psdkvx;
using namespace psdkvx::test;

// A multiple of 64, so the picture divides into 16 x 16 whole tiles; each channel holds 1,048,576
// samples.
constexpr std::uint32_t kSide = 1024;

// A picture with both flat areas and noise, so that PackBits meets repeat and literal runs.
TTestDocument Picture(TChannelCoding coding) {
    TTestLayer layer;
    layer.name = "picture";
    layer.right = static_cast<std::int32_t>(kSide);
    layer.bottom = static_cast<std::int32_t>(kSide);
    // The fixed seed gives the same picture on every run, and declaring it outside the channel
    // loop gives each plane different noise.
    std::uint32_t noise = 12345;
    for (std::int16_t id = -1; id <= 2; ++id) {
        std::vector<std::uint8_t> samples(std::size_t{kSide} * kSide);
        for (std::uint32_t y = 0; y < kSide; ++y)
            for (std::uint32_t x = 0; x < kSide; ++x) {
                // Advances on flat pixels too; the unsigned product wraps modulo 2^32 by
                // definition, so overflow is harmless here.
                noise = noise * 1103515245u + 12345u;
                // Checkerboard of 64-pixel tiles: x = 70, y = 10 gives 1 + 0, odd, so noise; x =
                // 70, y = 70 gives 1 + 1, even, so flat.
                const bool flat = ((x / 64) + (y / 64)) % 2 == 0;
                // Flat tiles hold 40, 80, 120 and 160 for ids -1 to 2.
                samples[std::size_t{y} * kSide + x] =
                    flat ? static_cast<std::uint8_t>(40 * (id + 2)) : static_cast<std::uint8_t>(noise >> 24);
            }
        layer.channels.push_back({id, coding, std::move(samples), {}, {}});
    }
    TTestDocument document;
    document.width = kSide;
    document.height = kSide;
    document.layers = {layer};
    return document;
}

// Builds and encodes the picture once, before the timed loop, so only loading is measured.
void Decode(benchmark::State& state, TChannelCoding coding) {
    const std::vector<std::uint8_t> file = WritePsd(Picture(coding));
    auto layers = std::make_unique<TPSDLayerRecordArray>();
    std::uint16_t count = 0;
    // This untimed load fills the channel lengths summed below; the picture's single layer is read
    // at index 1, not 0.
    LoadPSD(std::make_shared<TMemorySource>(file), "bench.psd", {false}, count, *layers);
    std::int64_t channelBytes = 0;
    for (int k = 0; k < (*layers)[1].ChannelCount; ++k)
        channelBytes += static_cast<std::int64_t>((*layers)[1].ChannelInfo[k].Length);

    for (auto _ : state) {
        // Every pass loads into the same array, so handling the previous pass's result is part of
        // the measured time.
        LoadPSD(std::make_shared<TMemorySource>(file), "bench.psd", {false}, count, *layers);
        benchmark::DoNotOptimize((*layers)[1].Image.get());
    }
    // Shown as a rate of channel-data megabytes (1000-based): "channel_MB=4.7k/s" is 4700 MB/s.
    state.counters["channel_MB"] =
        benchmark::Counter(static_cast<double>(channelBytes) / 1e6 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::OneK::kIs1000);
    // The library expects the total over all iterations, while channelBytes covers one load.
    state.SetBytesProcessed(channelBytes * state.iterations());
}

void BM_DecodeRaw(benchmark::State& state) {
    Decode(state, TChannelCoding::Raw);
}
void BM_DecodePackBits(benchmark::State& state) {
    Decode(state, TChannelCoding::PackBits);
}

BENCHMARK(BM_DecodeRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePackBits)->Unit(benchmark::kMillisecond);

} // namespace
