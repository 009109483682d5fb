/*
 * Turns the document's layer records into rows of grid text, each stored at its record's own
 * index.
 */
#include "ui/GridCells.h"

namespace psdkvx {

TGridModel::TGridModel() : Rows{GridHeadings(), TGridRow{}} {}

void FillLayerRows(TGridModel& grid, const TDocument& document) {
    for (const TPSDLayerRecord& record : document.Records()) {
        const auto r = static_cast<std::size_t>(document.IndexOf(record));
        if (grid.Rows.size() <= r) grid.Rows.resize(r + 1);
        grid.Rows[r] = GridRowTexts(record);
        grid.Rows.emplace_back();
    }
    // Two layers grow the initial 2 rows to 4, trimmed here to 3; with none, the empty row stays.
    if (grid.Rows.size() > 2) grid.Rows.pop_back();
}

} // namespace psdkvx
