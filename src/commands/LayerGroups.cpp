/*
 * Finds the folders around each record in a single walk from the last record to the first, keeping
 * the folders still open on a stack.
 */
#include "LayerGroups.h"

namespace psdkvx {

std::vector<std::vector<int>> EnclosingGroups(const TDocument& document) {
    const auto records = document.Records();
    std::vector<std::vector<int>> groups(records.size());
    std::vector<int> open; // the folders around the record being looked at, outermost first
    for (std::size_t i = records.size(); i-- > 0;) {
        const TPSDLayerRecord& record = records[i];
        // Copied before the stack changes: a folder record does not list itself, while a closing
        // record still lists the folder it closes.
        groups[i] = open;
        if (record.SectionType == kSectionOpenFolder || record.SectionType == kSectionClosedFolder)
            open.push_back(document.IndexOf(record));
        else if (record.SectionType == kSectionDivider && !open.empty())
            open.pop_back();
    }
    return groups;
}

} // namespace psdkvx
