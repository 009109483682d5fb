#include "SectionNesting.h"

#include <vector>

namespace psdkvx {

void NestSections(std::span<TPSDLayerRecord> records) {
    // From the top of the document down, folders open groups and closing markers end them.
    std::vector<int> open;
    for (std::size_t i = records.size(); i-- > 0;) {
        TPSDLayerRecord& record = records[i];
        record.EnclosingGroup = open.empty() ? 0 : open.back();
        if (record.SectionType == kSectionOpenFolder || record.SectionType == kSectionClosedFolder)
            open.push_back(static_cast<int>(i) + 1);
        else if (record.SectionType == kSectionDivider && !open.empty())
            open.pop_back();
    }
}

} // namespace psdkvx
