// Makes the benchmark documents: photo-like (24 layers of 2048 x 2048, noise over gradients,
// some with transparent borders), UI (about 150 small flat-colour layers), huge (one
// 8000 x 8000 layer), noise (16 layers of 2048 x 2048 that deflate cannot shorten), and for the
// watch benchmark 16 photo layers with and without one changed; the photo document at 16 bits
// per sample, and either at both depths zipped with prediction, for bench/depth16.sh; and for
// --as-shown a document where everything it applies is there (masks, clipping, a masked group,
// fill opacity, soft transparency). Beside each PSD it writes <name>.raw, the same layers'
// interleaved samples, for the floor program.
//
// usage: make_bench_docs OUTPUT_FOLDER
//            [photo|photo-zip|photo16|photo16-zip|ui|huge|noise|layers16|layers16-changed|shown|shown-soft]...
#include "support/PsdWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace psdkvx::test;

namespace {

struct TRawLayer {
    std::uint32_t width, height;
    bool alpha;
};

// Interleaved RGB(A) of one layer, rows top to bottom; header: width, height, channel count.
void AppendRaw(std::ofstream& raw, const TTestLayer& layer) {
    // The width, height and channel count written here are what the floor program uses to find the
    // next header, so the row bytes below must add up to exactly width x height x channels.
    const std::uint32_t w = layer.Width(), h = layer.Height();
    // Slots follow the output order, not the order of the layer's channels: ids 0 to 2 take slots
    // 0 to 2 and id -1 takes slot 3. PhotoLayer puts alpha first, yet it comes out last in each
    // pixel.
    const TTestChannel* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    for (const TTestChannel& c : layer.channels) {
        if (c.id >= 0 && c.id <= 2) planes[c.id] = &c;
        if (c.id == -1) planes[3] = &c;
    }
    // The row loop reads planes[0] to planes[2] without a test, so a layer must have channels 0, 1
    // and 2, each with w x h samples. Only alpha may be absent.
    const std::uint32_t channels = planes[3] ? 4 : 3;
    // Three 32-bit numbers in the machine's own byte order, read back the same way by the floor
    // program. There is no layer count: the reader stops when no further header can be read.
    const std::uint32_t header[3] = {w, h, channels};
    raw.write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * channels);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t c = 0; c < channels; ++c)
                row[x * channels + c] = planes[c]->samples[static_cast<std::size_t>(y) * w + x];
        raw.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
}

// A photograph-like channel: smooth gradients with sensor-like noise.
std::vector<std::uint8_t> PhotoPlane(std::uint32_t w, std::uint32_t h, int seed, int channel) {
    // The step of 7 keeps seeds apart, as channel is at most 2: index 1 gives 7 to 9, index 2
    // gives 14 to 16. The same index and size therefore repeat the same pixels.
    std::mt19937 random(static_cast<unsigned>(seed * 7 + channel));
    std::normal_distribution<float> noise(0.0f, 6.0f);
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // For w = 2048, seed 0 and channel 0 the top row runs from 128 to about 190, and the
            // bottom row is almost 60 lower. Seed 4 with channel 2 reaches about 289 at the top
            // right even before noise, hence the clamp.
            float base =
                128.0f + 90.0f * static_cast<float>(x + channel * 300) / static_cast<float>(w + 900) -
                60.0f * static_cast<float>(y) / static_cast<float>(h) + 20.0f * static_cast<float>(seed % 5);
            float v = base + noise(random);
            // Clamped before the cast, because converting a float outside 0 to 255 to a byte is
            // undefined.
            plane[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    return plane;
}

// Fully transparent border of `border` pixels, opaque inside.
std::vector<std::uint8_t> BorderAlpha(std::uint32_t w, std::uint32_t h, std::uint32_t border) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h, 0);
    // Adding the border to y, instead of subtracting it from h, avoids unsigned wrap-around when
    // the border exceeds the height; the plane then stays transparent. With h = 2048 and a border
    // of 80, rows 80 to 1967 become opaque.
    for (std::uint32_t y = border; y + border < h; ++y)
        for (std::uint32_t x = border; x + border < w; ++x)
            plane[static_cast<std::size_t>(y) * w + x] = 255;
    return plane;
}

TTestLayer PhotoLayer(int index, std::uint32_t w, std::uint32_t h, bool transparentBorder) {
    TTestLayer layer;
    layer.name = "Photo " + std::to_string(index);
    layer.right = static_cast<std::int32_t>(w);
    layer.bottom = static_cast<std::int32_t>(h);
    // The border is 64, 80, 96 or 112 pixels wide, by index % 4. Without a border no alpha channel
    // is added at all, so AppendRaw writes three channels.
    if (transparentBorder)
        layer.channels.push_back(
            {-1, TChannelCoding::PackBits, BorderAlpha(w, h, 64 + 16 * (index % 4)), {}, {}});
    for (std::int16_t c = 0; c < 3; ++c)
        layer.channels.push_back({c, TChannelCoding::PackBits, PhotoPlane(w, h, index, c), {}, {}});
    return layer;
}

void Write(const std::string& folder, const std::string& name, const TTestDocument& document) {
    WriteFileBytes(folder + "/" + name + ".psd", WritePsd(document));
    std::ofstream raw(folder + "/" + name + ".raw", std::ios::binary);
    for (const TTestLayer& layer : document.layers)
        AppendRaw(raw, layer);
    std::cout << "wrote " << folder << "/" << name << ".psd and .raw\n";
}

TTestDocument Photo() {
    TTestDocument document;
    document.width = document.height = 2048;
    // Layers 1, 4, 7 and so on up to 22 have alpha: 8 of the 24.
    for (int i = 0; i < 24; ++i)
        document.layers.push_back(PhotoLayer(i, 2048, 2048, i % 3 == 1));
    return document;
}

TTestDocument Ui() {
    TTestDocument document;
    document.width = 1920;
    document.height = 1080;
    // One generator with a fixed seed feeds sizes, offsets and colours, so an added or removed
    // draw changes all later widgets.
    std::mt19937 random(42);
    for (int i = 0; i < 150; ++i) {
        // Sizes run from 64 to 512 by 64 to 256. With offsets of at most 1399 and 799 the far
        // edges reach 1911 and 1055, inside the 1920 x 1080 canvas.
        std::uint32_t w = 64 + static_cast<std::uint32_t>(random() % 449),
                      h = 64 + static_cast<std::uint32_t>(random() % 193);
        auto colour = [&] { return static_cast<std::uint8_t>(random() % 256); };
        std::optional<std::uint8_t> alpha;
        TTestLayer layer =
            TTestLayer::Solid("Widget " + std::to_string(i), static_cast<std::int32_t>(random() % 1400),
                              static_cast<std::int32_t>(random() % 800), w, h, colour(), colour(), colour(),
                              alpha, TChannelCoding::PackBits);
        if (i % 2 == 0) // rounded-corner-like transparency on every other widget
            layer.channels.insert(layer.channels.begin(),
                                  {-1, TChannelCoding::PackBits, BorderAlpha(w, h, 4), {}, {}});
        document.layers.push_back(std::move(layer));
    }
    return document;
}

// 16 photo layers of 2048 x 2048, and the same document with one layer's pixels changed: what
// an artist saves while a watch exports it.
TTestDocument Layers16(bool changed) {
    TTestDocument document;
    document.width = document.height = 2048;
    // Index 100 replaces 7 in both noise and gradient, and also narrows the transparent border
    // from 112 to 64 pixels. Whether there is a border still depends on i, so the channel count
    // stays the same.
    for (int i = 0; i < 16; ++i)
        document.layers.push_back(PhotoLayer(changed && i == 7 ? 100 : i, 2048, 2048, i % 3 == 1));
    // Names are set again from the position, otherwise the changed layer would be called "Photo
    // 100" and differ by name as well as by pixels.
    for (TTestLayer& layer : document.layers)
        layer.name = "Photo " + std::to_string(&layer - document.layers.data());
    return document;
}

// Layers of uniform noise, every other one with an alpha plane of noise too.
TTestDocument Noise() {
    TTestDocument document;
    document.width = document.height = 2048;
    std::mt19937 random(7);
    for (int i = 0; i < 16; ++i) {
        TTestLayer layer;
        layer.name = "Noise " + std::to_string(i);
        layer.right = layer.bottom = 2048;
        for (std::int16_t c = i % 2 == 1 ? -1 : 0; c < 3; ++c) {
            std::vector<std::uint8_t> plane(std::size_t{2048} * 2048);
            for (std::uint8_t& sample : plane)
                sample = static_cast<std::uint8_t>(random() >> 24);
            layer.channels.push_back({c, TChannelCoding::PackBits, std::move(plane), {}, {}});
        }
        document.layers.push_back(std::move(layer));
    }
    return document;
}

// The photo document at 16 bits per sample, coded as told: each 8-bit sample v stored as
// v x 257 plus noise in the low byte, as a 16-bit image's low bytes are, that never moves it
// off v once made 8-bit. Its default export is therefore the photo document's PNGs, byte for byte.
TTestDocument Photo16(TChannelCoding coding) {
    TTestDocument document = Photo();
    document.depth = 16;
    std::mt19937 random(16);
    for (TTestLayer& layer : document.layers)
        for (TTestChannel& channel : layer.channels) {
            channel.coding = coding;
            channel.wideSamples.resize(channel.samples.size());
            for (std::size_t i = 0; i < channel.samples.size(); ++i) {
                const int noise = static_cast<int>(random() % 255) - 127;
                channel.wideSamples[i] =
                    static_cast<std::uint16_t>(std::clamp(channel.samples[i] * 257 + noise, 0, 65535));
            }
        }
    return document;
}

// A soft gradient from opaque at the top to nearly transparent at the bottom; with a fully
// transparent pixel in the last corner or without one.
std::vector<std::uint8_t> SoftAlpha(std::uint32_t w, std::uint32_t h, bool onePixelTransparent) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        std::fill_n(plane.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * w), w,
                    static_cast<std::uint8_t>(255 - 250 * y / h));
    if (onePixelTransparent) plane.back() = 0;
    return plane;
}

// A mask channel over the layer and a margin beyond it: a round hole of soft edges.
TTestChannel RoundMask(std::uint32_t w, std::uint32_t h, const TTestMask& mask) {
    const std::uint32_t mw = static_cast<std::uint32_t>(mask.right - mask.left),
                        mh = static_cast<std::uint32_t>(mask.bottom - mask.top);
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(mw) * mh);
    for (std::uint32_t y = 0; y < mh; ++y)
        for (std::uint32_t x = 0; x < mw; ++x) {
            const double dx = (x - mw / 2.0) / w, dy = (y - mh / 2.0) / h;
            const double d = std::sqrt(dx * dx + dy * dy) * 4 - 1;
            plane[static_cast<std::size_t>(y) * mw + x] = static_cast<std::uint8_t>(d <= 0   ? 255
                                                                                    : d >= 1 ? 0
                                                                                             : 255 * (1 - d));
        }
    return MaskChannel(-2, mask, std::move(plane), TChannelCoding::PackBits);
}

// 16 photo layers of 2048 x 2048 where --as-shown has everything to do: every layer has soft
// alpha; every other one a mask reaching past it; every fourth is clipped to the one below;
// the top four lie in a group with a mask of its own; two have a fill opacity. With a fully
// transparent pixel in each layer, the plain export writes RGBA too (what --as-shown costs
// itself); without, the plain export writes RGB where --as-shown keeps the soft alpha.
TTestDocument Shown(bool onePixelTransparent) {
    TTestDocument document;
    document.width = document.height = 2048;
    const std::uint32_t side = 2048;
    for (int i = 0; i < 16; ++i) {
        if (i == 12) document.layers.push_back(TTestLayer::GroupEnd());
        TTestLayer layer = PhotoLayer(i, side, side, false);
        layer.channels.insert(
            layer.channels.begin(),
            {-1, TChannelCoding::PackBits, SoftAlpha(side, side, onePixelTransparent), {}, {}});
        if (i % 2 == 0) {
            const TTestMask mask{
                -32, -32, static_cast<std::int32_t>(side) + 32, static_cast<std::int32_t>(side) + 32, 0, 0};
            layer.channels.push_back(RoundMask(side, side, mask));
            layer.maskData = MaskData(mask);
        }
        if (i % 4 == 3) layer.clipping = 1;
        if (i % 8 == 5) layer.blocks.push_back(FillOpacityBlock(180));
        document.layers.push_back(std::move(layer));
    }
    TTestLayer group = TTestLayer::GroupFolder("Group");
    const TTestMask groupMask{0, 0, static_cast<std::int32_t>(side), static_cast<std::int32_t>(side), 255, 0};
    group.channels.push_back(RoundMask(side, side, groupMask));
    group.maskData = MaskData(groupMask);
    document.layers.push_back(std::move(group));
    return document;
}

TTestDocument Huge() {
    TTestDocument document;
    document.width = document.height = 8000;
    // Index 0 without alpha: 8000 x 8000 x 3 is 192 million bytes of samples.
    document.layers.push_back(PhotoLayer(0, 8000, 8000, false));
    return document;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr
            << "usage: make_bench_docs OUTPUT_FOLDER\n"
               "           "
               "[photo|photo-zip|photo16|photo16-zip|ui|huge|noise|layers16|layers16-changed|shown|shown-"
               "soft]...\n";
        return 2;
    }
    std::string folder = argv[1];
    std::vector<std::string> which(argv + 2, argv + argc);
    if (which.empty()) which = {"photo", "ui", "huge"};
    for (const std::string& name : which) {
        if (name == "photo")
            Write(folder, name, Photo());
        else if (name == "ui")
            Write(folder, name, Ui());
        else if (name == "huge")
            Write(folder, name, Huge());
        else if (name == "photo16")
            Write(folder, name, Photo16(TChannelCoding::PackBits));
        else if (name == "photo16-zip")
            Write(folder, name, Photo16(TChannelCoding::ZipPredicted));
        else if (name == "photo-zip") {
            TTestDocument document = Photo();
            for (TTestLayer& layer : document.layers)
                for (TTestChannel& channel : layer.channels)
                    channel.coding = TChannelCoding::ZipPredicted;
            Write(folder, name, document);
        } else if (name == "noise")
            Write(folder, name, Noise());
        else if (name == "layers16")
            Write(folder, name, Layers16(false));
        else if (name == "layers16-changed")
            Write(folder, name, Layers16(true));
        else if (name == "shown")
            Write(folder, name, Shown(true));
        else if (name == "shown-soft")
            Write(folder, name, Shown(false));
        else {
            std::cerr << "unknown document " << name << "\n";
            return 2;
        }
    }
    return 0;
}
