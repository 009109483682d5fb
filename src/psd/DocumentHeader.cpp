/*
 * Decides from the header alone whether a document is readable, and words the refusal if not. The
 * first failed check is the one reported.
 */
#include "DocumentHeader.h"

#include "ReadResult.h"

namespace psdkvx {

std::string ColourModeName(std::uint16_t mode) {
    switch (mode) {
    case kModeBitmap:
        return "bitmap";
    case kModeGreyscale:
        return "greyscale";
    case kModeIndexed:
        return "indexed colour";
    case kModeRgb:
        return "RGB";
    case kModeCmyk:
        return "CMYK";
    case kModeMultichannel:
        return "multichannel";
    case kModeDuotone:
        return "duotone";
    case kModeLab:
        return "Lab colour";
    default:
        // Unlisted numbers still give a message: 5 becomes "colour mode 5".
        return "colour mode " + std::to_string(mode);
    }
}

std::optional<std::string> HeaderRefusal(const TPSDHeader& header) {
    const std::string refused = kNotReadablePsd;
    // A default-constructed header, with version 0, stops here.
    if (header.Version != kPsdVersion && header.Version != kPsbVersion)
        return refused + " (version " + std::to_string(header.Version) + ")";
    // Other modes need a colour-managed conversion to RGB, which the program does not have.
    if (header.ColourMode != kModeRgb && header.ColourMode != kModeGreyscale)
        return refused + " (" + ColourModeName(header.ColourMode) + ")";
    // Reached only for RGB or greyscale, so a 32-bit CMYK file is reported as "(CMYK)", without
    // its depth.
    if (header.Depth != 8 && header.Depth != 16)
        return refused + " (" + std::to_string(header.Depth) + " bits per sample)";
    return std::nullopt;
}

} // namespace psdkvx
