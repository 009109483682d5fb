// How a save shapes each PNG it writes. The defaults write every exported layer's stored
// pixels at its stored place, as the program always has; every option changes that only when
// it is set, so a save without options writes the same bytes as ever.
#pragma once

#include "NamePattern.h"

#include <optional>
#include <string>

namespace psdkvx {

struct TExportOptions {
    // The PNG names from this pattern (--names) instead of the document's name, the layer's
    // name and its place; the PNGs' repeated-name rule then looks at the names themselves.
    std::optional<TNamePattern> Names;
    // The folder the project file and the PNGs are written to (--output); beside the PSD when
    // empty. The names inside the project file are bare file names either way.
    std::string OutputFolder;

    bool operator==(const TExportOptions&) const = default;
};

} // namespace psdkvx
