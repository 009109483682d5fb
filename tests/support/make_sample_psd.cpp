// Writes the sample document of the repository with the test PSD writer:
// a background, a hidden layer, a layer whose transparency has fully transparent pixels,
// and a group of two layers.
#include "support/PsdWriter.h"

#include <cstdio>
#include <exception>

using namespace psdkvx::test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_psd <output.psd>\n");
        return 2;
    }
    TTestDocument document;
    document.width = 96;
    document.height = 64;

    TTestLayer paper = TTestLayer::Solid("Paper", 0, 0, 96, 64, 240, 232, 210);
    // A soft vertical gradient so the background is not one colour.
    for (auto& channel : paper.channels)
        for (std::size_t i = 0; i < channel.samples.size(); ++i)
            channel.samples[i] = static_cast<std::uint8_t>(channel.samples[i] - (i / 96) / 4);

    TTestLayer sketch =
        TTestLayer::Solid("Sketch", 8, 8, 40, 24, 60, 60, 60, std::nullopt, TChannelCoding::PackBits);
    sketch.flags = 2; // hidden

    // A disc: opaque inside, fully transparent outside, a half-transparent rim.
    TTestLayer logo = TTestLayer::Solid("Logo", 12, 30, 24, 24, 200, 40, 40, 0, TChannelCoding::PackBits);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const int dx = 2 * x - 23, dy = 2 * y - 23, d = dx * dx + dy * dy;
            logo.channels[0].samples[static_cast<std::size_t>(y * 24 + x)] = d < 400   ? 255
                                                                             : d < 529 ? 128
                                                                                       : 0;
        }

    TTestLayer star = TTestLayer::Solid("Star", 60, 10, 16, 16, 250, 210, 30, 255);
    TTestLayer moon = TTestLayer::Solid("Moon", 70, 30, 12, 12, 180, 190, 230, 255, TChannelCoding::Zip);
    for (std::size_t i = 0; i < 12; ++i)
        moon.channels[0].samples[i] = 0; // a transparent top row

    // File order runs bottom to top: a group's closing marker comes before its members,
    // its folder record after them.
    document.layers = {
        paper, sketch, logo, TTestLayer::GroupEnd(), star, moon, TTestLayer::GroupFolder("Sky")};
    try {
        WriteFileBytes(argv[1], WritePsd(document));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
