// The texts of a layer's grid row, as the load command fills them.
#include "commands/GridTexts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace psdkvx {
namespace {

// The record's rectangle and its size agree here (15 - -30 = 45, 108 - -12 = 120), and the numbers
// are expected as plain decimal text in a fixed column order, which the other tests index into: 1
// is the description, 7 the blend mode.
TEST(GridRowTexts, FillsThirteenColumns) {
    TPSDLayerRecord record;
    record.Name = "Logo";
    record.Top = -30;
    record.Left = -12;
    record.Bottom = 15;
    record.Right = 108;
    record.Width = 120;
    record.Height = 45;
    record.ChannelCount = 4;
    record.BlendMode = {'n', 'o', 'r', 'm'};
    record.Opacity = 255;
    record.Clipping = 1;
    record.Flags = 200;
    record.Extras = "luni lsct ";
    const TGridRow expected = {"Logo", "RGBA - 120x45", "-30", "-12", "15",         "108", "4",
                               "norm", "255",           "1",   "200", "luni lsct ", "",    ""};
    // The header gives 3 channels while the record has 4, and the text is still "RGBA": alpha is
    // judged by the layer's own count.
    const TPSDHeader rgb8{.Version = 1, .Channels = 3, .Depth = 8, .ColourMode = kModeRgb};
    EXPECT_EQ(GridRowTexts(record, rgb8), expected);

    // A blend key keeps its trailing space but ends at its first zero byte, so "no\0m" shows "no"
    // and a leading zero shows nothing. The width 4294967295 must print unsigned, not as -1.
    struct Case {
        std::uint16_t channels;
        std::uint32_t width, height;
        std::array<char, 4> blend;
        std::string info, blendText;
    } cases[] = {
        {3, 120, 45, {'d', 'i', 'v', ' '}, "RGB - 120x45", "div "},
        {5, 120, 45, {'l', 'd', 'd', 'g'}, "RGBA - 120x45", "lddg"},
        {0, 0, 0, {'n', 'o', '\0', 'm'}, "RGBA - 0x0", "no"},
        {4, 4294967295u, 1, {'\0', 'x', 'y', 'z'}, "RGBA - 4294967295x1", ""},
    };
    // One record is reused and its rectangle stays as set above, so the size in column 1 has to
    // come from Width and Height.
    for (const auto& c : cases) {
        record.ChannelCount = c.channels;
        record.Width = c.width;
        record.Height = c.height;
        record.BlendMode = c.blend;
        const TGridRow row = GridRowTexts(record, rgb8);
        EXPECT_EQ(row[1], c.info);
        EXPECT_EQ(row[7], c.blendText);
    }
}

// Column 1 says what the document's layers hold: colour model, alpha by the channel count as
// for 8-bit RGB, and the depth when it is 16.
TEST(GridRowTexts, InfoNamesModeAndDepth) {
    // Versions 1 and 2 are mixed in to show that the text does not depend on them.
    struct Case {
        std::uint16_t mode, depth, version, channels;
        const char* info;
    } cases[] = {
        {kModeRgb, 8, 2, 3, "RGB - 7x2"},
        {kModeRgb, 16, 1, 3, "RGB16 - 7x2"},
        {kModeRgb, 16, 2, 4, "RGBA16 - 7x2"},
        {kModeGreyscale, 8, 1, 1, "Grey - 7x2"},
        {kModeGreyscale, 8, 1, 2, "GreyA - 7x2"},
        {kModeGreyscale, 16, 1, 1, "Grey16 - 7x2"},
        {kModeGreyscale, 16, 2, 3, "GreyA16 - 7x2"},
    };
    TPSDLayerRecord record;
    record.Width = 7;
    record.Height = 2;
    for (const Case& c : cases) {
        record.ChannelCount = c.channels;
        const TPSDHeader header{.Version = c.version, .Depth = c.depth, .ColourMode = c.mode};
        EXPECT_EQ(GridRowTexts(record, header)[1], c.info);
    }
}

} // namespace
} // namespace psdkvx
