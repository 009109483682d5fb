#include "LoadCommand.h"

#include "platform/FileErrors.h"
#include "platform/TextCompare.h"
#include "psd/ByteSource.h"
#include "psd/PSDUnit.h"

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

TGridRow GridHeadings() {
    return {"Name",      "Info",    "Top",      "Left",  "Bottom", "Right", "Channels",
            "Blendmode", "Opacity", "Clipping", "Flags", "Extras", "Info",  "Preview"};
}

TGridModel::TGridModel() : Rows{GridHeadings(), TGridRow{}} {}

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

TGridRow GridRowTexts(const TPSDLayerRecord& record) {
    TGridRow row;
    row[0] = record.Name;
    row[1] = (record.ChannelCount == 3 ? "RGB - " : "RGBA - ") + std::to_string(record.Width) + "x" +
             std::to_string(record.Height);
    row[2] = std::to_string(record.Top);
    row[3] = std::to_string(record.Left);
    row[4] = std::to_string(record.Bottom);
    row[5] = std::to_string(record.Right);
    row[6] = std::to_string(record.ChannelCount);
    for (char c : record.BlendMode) {
        if (c == '\0') break;
        row[7].push_back(c);
    }
    row[8] = std::to_string(record.Opacity);
    row[9] = std::to_string(record.Clipping);
    row[10] = std::to_string(record.Flags);
    row[11] = record.Extras;
    row[12] = record.Info;
    return row;
}

std::string FindDuplicateNames(const TPSDLayerRecordArray& layers, std::uint16_t layerCount,
                               const TSameText& sameText) {
    std::vector<const std::string*> seen;
    std::string duplicates;
    const int count = std::min<int>(layerCount, TPSDLayerRecordArray::High());
    for (int r = 1; r <= count; ++r) {
        const TPSDLayerRecord& record = layers[r];
        if (record.Width == 0 || record.IsGroupMarker()) continue;
        bool repeated = false;
        for (const std::string* name : seen) {
            if (sameText(*name, record.Name)) {
                repeated = true;
                break;
            }
        }
        if (repeated)
            duplicates += record.Name + ",";
        else
            seen.push_back(&record.Name);
    }
    return duplicates;
}

std::vector<int> RepeatedNameLayers(const TPSDLayerRecordArray& layers, std::uint16_t layerCount) {
    std::unordered_set<std::wstring> seen;
    std::vector<int> repeated;
    const int count = std::min<int>(layerCount, TPSDLayerRecordArray::High());
    for (int r = 1; r <= count; ++r) {
        const TPSDLayerRecord& record = layers[r];
        if (record.Width == 0 || record.IsGroupMarker()) continue;
        if (!seen.insert(AnsiSameTextKey(record.Name)).second) repeated.push_back(r);
    }
    return repeated;
}

std::string FindDuplicateNames(const TPSDLayerRecordArray& layers, std::uint16_t layerCount) {
    std::string duplicates;
    for (int r : RepeatedNameLayers(layers, layerCount))
        duplicates += layers[r].Name + ",";
    return duplicates;
}

std::string DuplicateNamesMessage(const std::string& duplicateNames) {
    return "Egyforma layer nevek! Nem lehet így elmenteni!\r\n" + duplicateNames;
}

TLoadResult RunLoadCommand(TDocument& document, TGridModel& grid, TCommandState& state, bool onlyLayerInfo,
                           const TLoadCallbacks& callbacks) {
    std::optional<std::string> chosen = callbacks.ChooseFile ? callbacks.ChooseFile() : std::nullopt;
    if (!chosen) return TLoadResult::Cancelled;

    const TCommandState before = state;
    const std::string fileBefore = document.FileName;
    // Loading is possible once per run; saving is possible unless something below forbids it.
    state.LoadAvailable = false;
    state.SaveAvailable = true;
    document.FileName = *chosen;

    TReadResult read;
    try {
        // Read beside the document and moved in once complete: whoever shows the document
        // meanwhile never sees it half-read.
        std::uint16_t layerCount = 0;
        TPSDLayerRecordArray layers;
        const auto readFile = [&] {
            read = LoadPSD(OpenDocumentFile(document.FileName), document.FileName,
                           {.OnlyLayerInfo = onlyLayerInfo,
                            .Pixels = callbacks.Pixels,
                            .Threads = callbacks.Jobs,
                            .Watch = callbacks.Watch},
                           layerCount, layers);
        };
        if (callbacks.RunReading)
            callbacks.RunReading(readFile);
        else
            readFile();
        // A file that ends inside the PSD header is a refusal to a caller that takes refusals
        // (the exporter); the window, which says nothing of them, shows it as the damaged file it is.
        if (!read.HeaderCutShort.empty() && !callbacks.Refused) throw EPSDError(read.HeaderCutShort);
        document.LayerCount = layerCount;
        document.Layers = std::move(layers);
    } catch (const EReadStopped&) {
        state = before;
        document.FileName = fileBefore;
        return TLoadResult::Cancelled;
    } catch (const EFOpenError&) {
        // Raised before anything reached the table: there is nothing half-read to export.
        throw;
    } catch (...) {
        state.SaveAvailable = false;
        throw;
    }

    std::string duplicates;
    try {
        const int count = std::min<int>(document.LayerCount, TPSDLayerRecordArray::High());
        for (int r = 1; r <= count; ++r)
            document.Layers[r].Name = CleanName(document.Layers[r].Name);

        duplicates = callbacks.SameText
                         ? FindDuplicateNames(document.Layers, document.LayerCount, callbacks.SameText)
                         : FindDuplicateNames(document.Layers, document.LayerCount);

        for (int r = 1; r <= count; ++r) {
            if (grid.Rows.size() <= static_cast<std::size_t>(r))
                grid.Rows.resize(static_cast<std::size_t>(r) + 1);
            grid.Rows[static_cast<std::size_t>(r)] = GridRowTexts(document.Layers[r]);
            grid.Rows.emplace_back();
        }
        // Each layer added a row after the empty one the grid started with; drop the spare.
        if (grid.Rows.size() > 2) grid.Rows.pop_back();
    } catch (...) {
        state.SaveAvailable = false;
        throw;
    }

    if (!duplicates.empty()) {
        if (callbacks.ShowMessage) callbacks.ShowMessage(DuplicateNamesMessage(duplicates));
        state.SaveAvailable = false;
    }
    if (read.Outcome == TReadOutcome::Refused) {
        if (callbacks.Refused) callbacks.Refused(read.Refusal);
        return TLoadResult::Refused;
    }
    return TLoadResult::Loaded;
}

} // namespace psdkvx
