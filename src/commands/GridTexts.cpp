/*
 * Turns a layer record into the strings of one grid row, in the same column order as the headings.
 */
#include "GridTexts.h"

namespace psdkvx {

TGridRow GridHeadings() {
    return {"Name",      "Info",    "Top",      "Left",  "Bottom", "Right", "Channels",
            "Blendmode", "Opacity", "Clipping", "Flags", "Extras", "Info",  "Preview"};
}

// Three channels at 64 by 32 read "RGB - 64x32"; any other count is labelled RGBA. The last cell
// stays empty.
TGridRow GridRowTexts(const TPSDLayerRecord& record) {
    TGridRow row;
    row[0] = record.Name;
    // The label follows the channel count alone, not whether the image kept its alpha plane.
    row[1] = (record.ChannelCount == 3 ? "RGB - " : "RGBA - ") + std::to_string(record.Width) + "x" +
             std::to_string(record.Height);
    row[2] = std::to_string(record.Top);
    row[3] = std::to_string(record.Left);
    row[4] = std::to_string(record.Bottom);
    row[5] = std::to_string(record.Right);
    row[6] = std::to_string(record.ChannelCount);
    // Stops at a zero byte or the array's end, so the key needs no terminator.
    for (char c : record.BlendMode) {
        if (c == '\0') break;
        row[7].push_back(c);
    }
    row[8] = std::to_string(record.Opacity);
    row[9] = std::to_string(record.Clipping);
    row[10] = std::to_string(record.Flags);
    row[11] = record.Extras;
    row[12] = record.Info;
    return row;
}

} // namespace psdkvx
