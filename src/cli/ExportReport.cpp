#include "ExportReport.h"

#include "Text.h"

#include "commands/LayerWarnings.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace psdkvx {

namespace {

using json = nlohmann::ordered_json; // fields in the order written

// Two lower-case digits per byte, high half first: the bytes 41 E9 give "41e9".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char b : bytes) {
        // Where char is signed, a byte from 0x80 up is negative, and shifting it would index
        // before the table.
        const auto c = static_cast<unsigned char>(b);
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Names and paths are bytes as stored. As text, what is not UTF-8 becomes U+FFFD when the
// report is written; the bytes themselves then follow under key + "_hex".
void SetText(json& object, const std::string& key, const std::string& bytes) {
    object[key] = bytes;
    if (!IsValidUtf8(bytes)) object[key + "_hex"] = Hex(bytes);
}

// A layer name is the system's text: on Windows the ANSI code page's bytes, shown through it.
// Where the text is not the stored bytes themselves, they follow under key + "_hex".
void SetName(json& object, const std::string& key, const std::string& name) {
    const std::string text = SystemTextAsText(name);
    object[key] = text;
    if (text != name) object[key + "_hex"] = Hex(name);
}

const char* OutcomeName(TDocumentOutcome outcome) {
    switch (outcome) {
    case TDocumentOutcome::Exported:
        return "exported";
    case TDocumentOutcome::Listed:
        return "listed";
    case TDocumentOutcome::Refused:
        return "refused";
    case TDocumentOutcome::RepeatedNames:
        return "repeated-names";
    case TDocumentOutcome::ProjectFileExists:
        return "project-file-exists";
    case TDocumentOutcome::Failed:
        return "failed";
    case TDocumentOutcome::Stopped:
        return "stopped";
    case TDocumentOutcome::UpToDate:
        return "up-to-date";
    case TDocumentOutcome::OutOfDate:
        return "out-of-date";
    }
    return "failed";
}

// The fixed list of reasons a layer has no PNG. "not-written": the rule exports the layer,
// but its PNG was not written because the document was not exported (or failed first).
const char* SkipReason(const TLayerReport& layer) {
    switch (layer.Export) {
    case TLayerExport::Exported:
        return "not-written";
    case TLayerExport::GroupMarker:
        return "group-marker";
    case TLayerExport::Hidden:
        return "hidden";
    case TLayerExport::HiddenGroup:
        return "hidden-group";
    case TLayerExport::HiddenBase:
        return "hidden-base";
    case TLayerExport::NoPixels:
        return "no-pixels";
    case TLayerExport::OnlyLayerInfo:
        return "only-layer-info";
    case TLayerExport::Empty:
        return "empty";
    }
    return "no-pixels";
}

// The PNG's colour type in the words of the layers' labels.
const char* ColourTypeName(const TSampleFormat& format) {
    if (format.Colour == TColourModel::Grey) return format.Alpha ? "GreyA" : "Grey";
    return format.Alpha ? "RGBA" : "RGB";
}

// What the file's header says: the format's version (1 PSD, 2 PSB), colour mode and depth.
json HeaderJson(const TPSDHeader& header) {
    return {{"version", header.Version},
            {"colour_mode", ColourModeName(header.ColourMode)},
            {"depth", header.Depth}};
}

json LayerJson(const TLayerReport& layer) {
    json out = json::object();
    out["index"] = layer.Index;
    SetName(out, "name", layer.Name);
    out["rect"] = {
        {"top", layer.Top}, {"left", layer.Left}, {"bottom", layer.Bottom}, {"right", layer.Right}};
    // Where the PNG lies in the output, which the export's options may have moved.
    if (layer.Png) {
        const TPixelRect& placed = layer.Png->Placed;
        out["placed"] = {{"top", placed.Top},
                         {"left", placed.Left},
                         {"bottom", placed.Top + placed.Height},
                         {"right", placed.Left + placed.Width}};
    }
    out["flags"] = layer.Flags;
    out["group_marker"] = layer.GroupMarker;
    out["warnings"] = layer.Warnings;
    json png = json::object();
    if (layer.Export == TLayerExport::Exported) {
        SetText(png, "file", layer.Png ? layer.Png->FileName() : std::string());
        const TSampleFormat format = layer.Png ? layer.Png->Format : kRgb8;
        png["colour_type"] = ColourTypeName(format);
        png["bit_depth"] = format.BitsPerSample;
    }
    if (layer.Written) {
        png["bytes"] = layer.Bytes;
        png["changed"] = layer.Changed;
        out["exported"] = std::move(png);
    } else {
        json skipped = {{"reason", SkipReason(layer)}};
        skipped.update(png);
        out["skipped"] = std::move(skipped);
    }
    return out;
}

json DocumentJson(const TDocumentReport& document) {
    json out = json::object();
    SetText(out, "file", document.File);
    out["outcome"] = OutcomeName(document.Outcome);
    switch (document.Outcome) {
    case TDocumentOutcome::Refused:
    case TDocumentOutcome::ProjectFileExists:
        SetText(out, "reason", document.Text);
        break;
    case TDocumentOutcome::Failed:
        SetText(out, "error", document.Text);
        break;
    case TDocumentOutcome::RepeatedNames: {
        json names = json::array();
        for (int r : document.RepeatedLayers) {
            if (r < 1 || static_cast<std::size_t>(r) > document.Layers.size()) continue;
            json item = {{"index", r}};
            const TLayerReport& layer = document.Layers[static_cast<std::size_t>(r) - 1];
            SetName(item, "name", layer.Name);
            // With --names: the PNG file it would share, and the layer it would share it with.
            for (const TPngNameClash& clash : document.PngNameClashes) {
                if (clash.Layer != r) continue;
                SetText(item, "file", layer.Png ? layer.Png->FileName() : std::string());
                item["same_file_as"] = clash.Earlier;
            }
            names.push_back(std::move(item));
        }
        out["repeated_names"] = std::move(names);
        break;
    }
    case TDocumentOutcome::Exported:
    case TDocumentOutcome::Listed:
    case TDocumentOutcome::Stopped:
    case TDocumentOutcome::UpToDate:
    case TDocumentOutcome::OutOfDate:
        break;
    }
    if (document.Header) out["header"] = HeaderJson(*document.Header);
    if (!document.Loaded) return out;

    SetText(out, "project_file", document.ProjectFile);
    std::uint64_t pngs = 0, changed = 0, bytes = 0;
    json layers = json::array();
    for (const TLayerReport& layer : document.Layers) {
        if (layer.Written) {
            ++pngs;
            if (layer.Changed) ++changed;
            bytes += layer.Bytes;
        }
        layers.push_back(LayerJson(layer));
    }
    out["png_files"] = pngs;
    out["png_files_changed"] = changed;
    out["png_bytes"] = bytes;
    out["layers"] = std::move(layers);
    json gone = json::array();
    for (const std::string& file : document.NoLongerExported) {
        json item = json::object();
        SetText(item, "file", file);
        gone.push_back(std::move(item));
    }
    out["no_longer_exported"] = std::move(gone);
    return out;
}

} // namespace

std::vector<TLayerReport> DescribeLayers(const TDocument& document, const TExportPlan& plan) {
    std::vector<TLayerReport> layers;
    layers.reserve(document.Records().size());
    for (const TPSDLayerRecord& record : document.Records()) {
        TLayerReport layer;
        layer.Index = document.IndexOf(record);
        layer.Name = record.Name;
        layer.Top = record.Top;
        layer.Left = record.Left;
        layer.Bottom = record.Bottom;
        layer.Right = record.Right;
        layer.Flags = record.Flags;
        layer.GroupMarker = record.IsGroupMarker();
        layer.Export = plan.ExportOf(document, record);
        layer.Warnings = LayerWarnings(document, plan, record);
        // Without a base the project file cannot be written, and the save fails before any PNG;
        // without a path the PNG's name cannot be made: either way the layer names no file.
        if (const TPlannedPng* png = plan.Find(layer.Index)) layer.Png = *png;
        layers.push_back(std::move(layer));
    }
    return layers;
}

bool Done(const TDocumentReport& document) {
    return document.Outcome == TDocumentOutcome::Exported || document.Outcome == TDocumentOutcome::Listed ||
           document.Outcome == TDocumentOutcome::UpToDate;
}

void MarkWritten(std::vector<TLayerReport>& layers, const TPngWritten& png) {
    const int index = png.Png.Layer;
    if (index < 1 || static_cast<std::size_t>(index) > layers.size()) return;
    TLayerReport& layer = layers[static_cast<std::size_t>(index) - 1];
    layer.Png = png.Png;
    layer.Bytes = png.Bytes;
    layer.Changed = png.Changed;
    layer.Written = true;
}

std::string ReportJson(const std::vector<TDocumentReport>& documents, const TExportOptions& options) {
    json report = json::object();
    report["version"] = kReportVersion;
    report["program"] = "psdkvx-export";
    report["options"] = {{"extent", ExtentName(options.Extent)},
                         {"padding", options.Padding},
                         {"scale", ScaleText(options.Scale)}};
    json list = json::array();
    for (const TDocumentReport& document : documents)
        list.push_back(DocumentJson(document));
    report["documents"] = std::move(list);
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void CheckReportWritable(const std::string& path) {
    // Creates the temporary file the report will be written through; removed at once.
    TAtomicFile probe(path, TCreateFailure::InOutError);
}

void WriteReport(const std::string& path, const std::vector<TDocumentReport>& documents,
                 const TExportOptions& options) {
    const std::string text = ReportJson(documents, options);
    TAtomicFile file(path, TCreateFailure::InOutError);
    file.Write(text);
    file.Commit();
}

} // namespace psdkvx
