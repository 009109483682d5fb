// How a save shapes each PNG it writes. The defaults write every exported layer's stored
// pixels at its stored place, as the program always has; every option changes that only when
// it is set, so a save without options writes the same bytes as ever.
#pragma once

namespace psdkvx {

struct TExportOptions {
    bool operator==(const TExportOptions&) const = default;
};

} // namespace psdkvx
