// How the records of a document nest in groups. In file order (bottom-most layer first) a group
// is its closing marker (section type 3), its members, then its folder record (type 1 or 2):
// the folder comes after its members and the closing marker before them, and the closing
// marker counts as inside its group.
#pragma once

#include "PSDTypes.h"

#include <span>

namespace psdkvx {

// Sets each record's EnclosingGroup: the number (from 1, in file order) of the folder record of
// the innermost group around it, 0 for a record at the top level. A closing marker without a
// folder above it closes nothing; a folder without a closing marker below it takes in every
// record below it up to the next closing marker.
void NestSections(std::span<TPSDLayerRecord> records);

} // namespace psdkvx
