/*
 * Turns a layer record and the document's header into the strings of one grid row, without keeping
 * any state. The cells GridRowTexts fills stand in the order of GridHeadings, so a column moved in
 * one must move in the other. The second cell takes its samples label from SamplesLabel, then adds
 * the layer's size.
 */
#include "GridTexts.h"

namespace psdkvx {

TGridRow GridHeadings() {
    return {"Name",      "Info",    "Top",      "Left",  "Bottom", "Right", "Channels",
            "Blendmode", "Opacity", "Clipping", "Flags", "Extras", "Info",  "Preview"};
}

std::string SamplesLabel(const TPSDHeader& header, std::uint16_t channelCount) {
    // The label follows the channel count alone, not whether the image kept its alpha plane.
    const bool grey = header.ColourMode == kModeGreyscale;
    std::string label = grey ? (channelCount == 1 ? "Grey" : "GreyA") : (channelCount == 3 ? "RGB" : "RGBA");
    if (header.Depth == 16) label += "16";
    return label;
}

TGridRow GridRowTexts(const TPSDLayerRecord& record, const TPSDHeader& header) {
    TGridRow row;
    row[0] = record.Name;
    row[1] = SamplesLabel(header, record.ChannelCount) + " - " + std::to_string(record.Width) + "x" +
             std::to_string(record.Height);
    row[2] = std::to_string(record.Top);
    row[3] = std::to_string(record.Left);
    row[4] = std::to_string(record.Bottom);
    row[5] = std::to_string(record.Right);
    row[6] = std::to_string(record.ChannelCount);
    // The mode's characters have no terminator to rely on, so the copy ends at the array's end or
    // at the first zero, whichever comes first.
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
