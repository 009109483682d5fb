#include "NameRules.h"

#include "platform/TextCompare.h"

#include <algorithm>
#include <unordered_set>

namespace psdkvx {

namespace {

bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Characters that cannot stand in a file name, or that the project file would misread.
bool IsReplaced(unsigned char c) {
    return c == ' ' || c == '/' || c == ':' || c == '\\' || IsControlByte(c);
}

} // namespace

std::string CleanName(const std::string& name, const std::function<bool(unsigned char)>& isLeadByte) {
    std::string result = name.substr(0, std::min(name.size(), kMaxNameLength));
    for (std::size_t i = 0; i < result.size(); ++i) {
        auto c = static_cast<unsigned char>(result[i]);
        if (IsReplaced(c)) {
            result[i] = '_';
        } else if (i + 1 < result.size() && isLeadByte(c)) {
            // The second byte of a double-byte character (which may be 0x5C, the backslash)
            // belongs to that character. A control byte never does: it is still replaced.
            ++i;
            if (IsControlByte(static_cast<unsigned char>(result[i]))) result[i] = '_';
        }
    }
    return result;
}

std::string CleanName(const std::string& name) {
    return CleanName(name, IsLeadByte);
}

bool TakesPartInNameTest(const TPSDLayerRecord& record) {
    return record.Width != 0;
}

std::vector<int> RepeatedNameLayers(const TDocument& document) {
    // One key per name, so that each name is converted once however many layers there are.
    std::unordered_set<std::wstring> seen;
    std::vector<int> repeated;
    for (const TPSDLayerRecord& record : document.Records()) {
        if (!TakesPartInNameTest(record)) continue;
        if (!seen.insert(AnsiSameTextKey(record.Name)).second) repeated.push_back(document.IndexOf(record));
    }
    return repeated;
}

std::string DuplicateNames(const TDocument& document, const std::vector<int>& repeatedLayers) {
    std::string names;
    for (int r : repeatedLayers)
        names += document.Layers[r].Name + ",";
    return names;
}

std::string DuplicateNamesMessage(const std::string& duplicateNames) {
    return "Egyforma layer nevek! Nem lehet így elmenteni!\r\n" + duplicateNames;
}

} // namespace psdkvx
