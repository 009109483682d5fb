/*
 * Turns the document's layer records into row texts and paint looks, held in two vectors that
 * share one row index; Look answers for rows without an entry too.
 */
#include "ui/GridCells.h"

namespace psdkvx {

namespace {

TGridRowLook RowLook(const TPSDLayerRecord& record) {
    TGridRowLook look;
    if (record.IsHidden()) look.Ink = TRowInk::Hidden;
    // Tested after the hidden case so that a hidden marker still gets the marker ink.
    if (record.IsGroupMarker()) look.Ink = TRowInk::GroupMarker;
    if (record.Width > 0 && record.Image) look.Thumbnail = record.Image.get();
    return look;
}

} // namespace

TGridModel::TGridModel() : Rows{GridHeadings(), TGridRow{}} {}

TGridRowLook TGridModel::Look(int ARow) const {
    if (ARow < 0 || static_cast<std::size_t>(ARow) >= Looks.size()) return {};
    return Looks[static_cast<std::size_t>(ARow)];
}

void FillLayerRows(TGridModel& grid, const TDocument& document) {
    for (const TPSDLayerRecord& record : document.Records()) {
        const auto r = static_cast<std::size_t>(document.IndexOf(record));
        if (grid.Rows.size() <= r) grid.Rows.resize(r + 1);
        if (grid.Looks.size() <= r) grid.Looks.resize(r + 1);
        grid.Rows[r] = GridRowTexts(record, document.Header);
        grid.Looks[r] = RowLook(record);
        grid.Rows.emplace_back();
    }
    // With three layers a new grid's Rows grows from 2 to 5 and ends at 4; with none it stays at
    // 2, keeping the empty row.
    if (grid.Rows.size() > 2) grid.Rows.pop_back();
}

} // namespace psdkvx
