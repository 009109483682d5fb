#include "NameRules.h"

#include "platform/TextCompare.h"

#include <algorithm>
#include <unordered_map>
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

// The rest of the characters Windows refuses in a file name.
bool IsForbiddenInFileNames(unsigned char c) {
    return c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
}

bool IsReplacedInFileNames(unsigned char c) {
    return IsReplaced(c) || IsForbiddenInFileNames(c);
}

// Replaces by "_" every single-byte character that `replaced` names. The second byte of a
// double-byte character (which may be 0x5C, the backslash, or 0x7C, "|") belongs to that
// character; a control byte never does: it is still replaced.
std::string ReplaceCharacters(std::string text, bool (*replaced)(unsigned char),
                              const std::function<bool(unsigned char)>& isLeadByte) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (replaced(c)) {
            text[i] = '_';
        } else if (i + 1 < text.size() && isLeadByte(c)) {
            ++i;
            if (IsControlByte(static_cast<unsigned char>(text[i]))) text[i] = '_';
        }
    }
    return text;
}

} // namespace

std::string CleanName(const std::string& name, const std::function<bool(unsigned char)>& isLeadByte) {
    return ReplaceCharacters(name.substr(0, std::min(name.size(), kMaxNameLength)), IsReplaced, isLeadByte);
}

std::string CleanName(const std::string& name) {
    return CleanName(name, IsLeadByte);
}

std::string FileNamePart(const std::string& cleanedName,
                         const std::function<bool(unsigned char)>& isLeadByte) {
    return ReplaceCharacters(cleanedName, IsForbiddenInFileNames, isLeadByte);
}

std::string FileNamePart(const std::string& cleanedName) {
    return FileNamePart(cleanedName, IsLeadByte);
}

std::string FileNameText(const std::string& text) {
    return ReplaceCharacters(text, IsReplacedInFileNames, IsLeadByte);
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
        if (!seen.insert(AnsiSameTextKey(FileNamePart(record.Name))).second)
            repeated.push_back(document.IndexOf(record));
    }
    return repeated;
}

std::vector<TPngNameClash> PngNameClashes(const TExportPlan& plan) {
    // The first layer of each key; a PNG clashes when either of its keys was seen.
    std::unordered_map<std::wstring, int> byName, byFile;
    std::vector<TPngNameClash> clashes;
    for (const TPlannedPng& png : plan.Pngs) {
        int earlier = 0;
        const auto name = byName.emplace(AnsiSameTextKey(png.Listed), png.Layer);
        if (!name.second) earlier = name.first->second;
        if (png.Path) {
            const auto file = byFile.emplace(FileSystemCaseKey(png.FileName()), png.Layer);
            if (!file.second && earlier == 0) earlier = file.first->second;
        }
        if (earlier != 0) clashes.push_back({png.Layer, earlier});
    }
    return clashes;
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
