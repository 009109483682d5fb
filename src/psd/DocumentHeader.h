// What a PSD's file header says of the whole document, kept beside its layer table: the
// format's version, the colour mode and depth every channel is stored in, and the canvas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace psdkvx {

// Colour modes of the header.
inline constexpr std::uint16_t kModeBitmap = 0;
inline constexpr std::uint16_t kModeGreyscale = 1;
inline constexpr std::uint16_t kModeIndexed = 2;
inline constexpr std::uint16_t kModeRgb = 3;
inline constexpr std::uint16_t kModeCmyk = 4;
inline constexpr std::uint16_t kModeMultichannel = 7;
inline constexpr std::uint16_t kModeDuotone = 8;
inline constexpr std::uint16_t kModeLab = 9;

inline constexpr std::uint16_t kPsdVersion = 1; // a PSD file
inline constexpr std::uint16_t kPsbVersion = 2; // the large-document format (PSB): some lengths of 8 bytes

struct TPSDHeader {
    std::uint16_t Version = 0;
    std::uint16_t Channels = 0; // of the merged image
    std::uint32_t Height = 0;   // of the canvas
    std::uint32_t Width = 0;
    std::uint16_t Depth = 0; // bits per sample
    std::uint16_t ColourMode = 0;
    bool operator==(const TPSDHeader&) const = default;

    bool IsLargeDocument() const { return Version == kPsbVersion; }
};

// The colour mode's name ("RGB", "greyscale", "CMYK", ...).
std::string ColourModeName(std::uint16_t mode);

// Why a document with this header is not read, followed by what it is instead, in brackets: the
// colour mode where that is not read, else the depth ("not an RGB or greyscale PSD or PSB file
// of 8 or 16 bits per sample (CMYK)"); nothing when it is read.
std::optional<std::string> HeaderRefusal(const TPSDHeader& header);

} // namespace psdkvx
