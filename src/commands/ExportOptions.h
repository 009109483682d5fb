// How a save shapes, names and places each PNG it writes. The defaults write every exported
// layer's stored pixels at its stored place, named after the document and the layer, beside the
// PSD, as the program always has; every option changes that only when it is set, so a save
// without options writes the same bytes as ever.
#pragma once

#include "NamePattern.h"
#include "image/ScaleRows.h"

#include <cstdint>
#include <optional>
#include <string>

namespace psdkvx {

// Which part of the document a layer's PNG shows.
enum class TExtent {
    Stored, // the layer's stored rectangle
    Trim,   // the smallest rectangle holding every pixel whose alpha is above 0
    Canvas, // the document's rectangle: the layer at its place, cut where it leaves the canvas
};

inline constexpr std::uint32_t kMaxPadding = 4096;

struct TExportOptions {
    TExtent Extent = TExtent::Stored;
    TScale Scale;              // the document scaled by P/Q, at most 1
    std::uint32_t Padding = 0; // transparent pixels added on every side, in output pixels

    // Whether the options may change a layer's pixels or place at all.
    bool ShapesPngs() const { return Extent != TExtent::Stored || !Scale.IsOne() || Padding != 0; }
    // The PNG names from this pattern (--names) instead of the document's name, the layer's
    // name and its place; the PNGs' repeated-name rule then looks at the names themselves.
    std::optional<TNamePattern> Names;
    // The folder the project file and the PNGs are written to (--output); beside the PSD when
    // empty. The names inside the project file are bare file names either way.
    std::string OutputFolder;
    // Bits per sample of a 16-bit document's PNGs: 8, each sample the nearest 8-bit value (as
    // the window shows it), or 16, the samples as stored. An 8-bit document's PNGs are 8-bit.
    std::uint8_t PngDepth = 8;

    // Each layer as the document shows it (ShownRows.h): layers of hidden groups and layers
    // clipped to a hidden base left out, masks, clip bases and fill opacity applied to alpha,
    // group and base opacity in Alpha=, soft transparency kept. Needs pixels read on demand.
    bool AsShown = false;
    bool operator==(const TExportOptions&) const = default;
};

// "stored", "trim" or "canvas".
const char* ExtentName(TExtent extent);
std::optional<TExtent> ParseExtent(const std::string& text);

// A scale written as a fraction "P/Q" or a decimal ("0.5", ".75", "1"), read exactly and
// reduced to lowest terms; nothing when it is not a number above 0 and at most 1, or its
// denominator in lowest terms exceeds kMaxScaleDenominator. why says which.
std::optional<TScale> ParseScale(const std::string& text, std::string& why);
// "1", or "P/Q".
std::string ScaleText(TScale scale);

} // namespace psdkvx
