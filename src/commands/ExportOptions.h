// How a save shapes each PNG it writes. The defaults write every exported layer's stored
// pixels at its stored place, as the program always has; every option changes that only when
// it is set, so a save without options writes the same bytes as ever.
#pragma once

namespace psdkvx {

struct TExportOptions {
    // Each layer as the document shows it (ShownRows.h): layers of hidden groups and layers
    // clipped to a hidden base left out, masks, clip bases and fill opacity applied to alpha,
    // group and base opacity in Alpha=, soft transparency kept. Needs pixels read on demand.
    bool AsShown = false;
    bool operator==(const TExportOptions&) const = default;
};

} // namespace psdkvx
