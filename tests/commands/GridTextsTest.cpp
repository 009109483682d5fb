// The texts of a layer's grid row, as the load command fills them.
#include "commands/GridTexts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace psdkvx {
namespace {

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
    EXPECT_EQ(GridRowTexts(record), expected);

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
    for (const auto& c : cases) {
        record.ChannelCount = c.channels;
        record.Width = c.width;
        record.Height = c.height;
        record.BlendMode = c.blend;
        const TGridRow row = GridRowTexts(record);
        EXPECT_EQ(row[1], c.info);
        EXPECT_EQ(row[7], c.blendText);
    }
}

} // namespace
} // namespace psdkvx
