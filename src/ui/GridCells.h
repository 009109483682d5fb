// The cells the layer grid shows: the headings, then one row per layer, or one empty row while
// no layer is loaded; besides each row's texts, what its cells are painted with.
#pragma once

#include "commands/Document.h"
#include "commands/GridTexts.h"

#include <vector>

namespace psdkvx {

class TPNGObject;

// The colour a row's texts are drawn in.
enum class TRowInk {
    Text,        // the window-text colour: headings, plain layers, rows without a layer
    Hidden,      // a hidden layer
    GroupMarker, // a group's folder or closing marker, hidden or not
};

// How a row is painted besides its texts.
struct TGridRowLook {
    TRowInk Ink = TRowInk::Text;
    // The image the "Preview" cell shows scaled, owned by the document; none for a row without
    // one (no layer, no pixels, only layer information read).
    const TPNGObject* Thumbnail = nullptr;
};

// Row 0 the headings, row r layer r.
struct TGridModel {
    std::vector<TGridRow> Rows;      // starts as headings + one empty row
    std::vector<TGridRowLook> Looks; // by row; a row beyond it has the plain look
    TGridModel();
    // The look of row ARow.
    TGridRowLook Look(int ARow) const;
};

// The grid's rows for the document's layers: each layer adds its row after the empty one the
// grid started with, and the spare row goes once there is at least one layer. The rows' looks
// point into the document, which therefore outlives the grid that shows them.
void FillLayerRows(TGridModel& grid, const TDocument& document);

} // namespace psdkvx
