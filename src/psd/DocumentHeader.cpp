#include "DocumentHeader.h"

#include "ReadResult.h"

namespace psdkvx {

namespace {

// The name of a colour mode, for refusals.
std::string ModeName(std::uint16_t mode) {
    switch (mode) {
    case kModeBitmap:
        return "bitmap";
    case kModeGreyscale:
        return "greyscale";
    case kModeIndexed:
        return "indexed colour";
    case kModeCmyk:
        return "CMYK";
    case kModeMultichannel:
        return "multichannel";
    case kModeDuotone:
        return "duotone";
    case kModeLab:
        return "Lab colour";
    default:
        return "colour mode " + std::to_string(mode);
    }
}

} // namespace

std::optional<std::string> HeaderRefusal(const TPSDHeader& header) {
    const std::string refused = kNotReadablePsd;
    if (header.Version != kPsdVersion)
        return refused + (header.Version == 2 ? " (a large-document PSB file)"
                                              : " (version " + std::to_string(header.Version) + ")");
    if (header.ColourMode != kModeRgb) return refused + " (" + ModeName(header.ColourMode) + ")";
    if (header.Depth != 8) return refused + " (" + std::to_string(header.Depth) + " bits per sample)";
    return std::nullopt;
}

} // namespace psdkvx
