// Which groups each layer lies in, as the records' section blocks tell. A PSD lists its layers
// from the bottom of the stack up, and a group as its closing record, its members, then its
// folder record, which carries the group's name; so the groups are found walking from the top.
#pragma once

#include "Document.h"

#include <vector>

namespace psdkvx {

// For each record of the document, at [index - 1], the indexes of the folder records of the
// groups it lies in, the outermost first. A group's folder record lies in the groups around
// it; its closing record lies in the group it closes. A closing record without a folder above
// it closes nothing; a folder without one reaches to the bottom of the stack.
std::vector<std::vector<int>> EnclosingGroups(const TDocument& document);

} // namespace psdkvx
