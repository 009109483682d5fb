/*
 * Derives from the header, once at construction, the sample format and storage sizes the channel
 * map answers with.
 */
#include "ChannelPlanes.h"

namespace psdkvx {

namespace {

TSampleFormat FormatOf(const TPSDHeader& header) {
    TSampleFormat format;
    // Every mode but greyscale becomes RGB here, so HeaderRefusal must have accepted the header.
    format.Colour = header.ColourMode == kModeGreyscale ? TColourModel::Grey : TColourModel::RGB;
    format.BitsPerSample = static_cast<std::uint8_t>(header.Depth);
    return format;
}

} // namespace

TChannelPlanes::TChannelPlanes(const TPSDHeader& header)
    : colour_(FormatOf(header)), storage_{colour_.BytesPerSample(),
                                          header.IsLargeDocument() ? std::uint32_t{4} : std::uint32_t{2}} {}

} // namespace psdkvx
