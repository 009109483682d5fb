// The text cells the layer grid shows: the headings, then one row per layer, or one empty row
// while no layer is loaded.
#pragma once

#include "commands/Document.h"
#include "commands/GridTexts.h"

#include <vector>

namespace psdkvx {

// Row 0 the headings, row r layer r.
struct TGridModel {
    std::vector<TGridRow> Rows; // starts as headings + one empty row
    TGridModel();
};

// The grid's rows for the document's layers: each layer adds its row after the empty one the
// grid started with, and the spare row goes once there is at least one layer.
void FillLayerRows(TGridModel& grid, const TDocument& document);

} // namespace psdkvx
