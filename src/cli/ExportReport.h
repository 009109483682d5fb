// What the exporter did with each document and each of its layers: the facts behind the
// summary lines and the JSON report (--report FILE.json).
#pragma once

#include "commands/Document.h"
#include "commands/ExportPlan.h"
#include "commands/NameRules.h"
#include "commands/SaveCommand.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

// The report's "version": raised whenever a field is added, changes meaning or goes away.
inline constexpr int kReportVersion = 3;

enum class TDocumentOutcome {
    Exported,          // the project file and every PNG were written
    Listed,            // --list: printed, nothing written
    Refused,           // not a document of a kind that is read, or a name without .psd or .psb
    RepeatedNames,     // layer names repeat: nothing written
    ProjectFileExists, // the project file was kept: nothing written
    Failed,            // could not be read or written; Text holds the error
    Stopped,           // interrupted: the files being written were completed, no later one started
    UpToDate,          // --check: every file is there with the bytes the export would write
    OutOfDate,         // --check: some file is missing or differs; nothing written
};

struct TLayerReport {
    int Index = 0;
    std::string Name; // as in the table (cleaned), bytes as stored
    std::int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
    std::uint8_t Flags = 0;
    bool GroupMarker = false;
    TLayerExport Export = TLayerExport::NoPixels; // what the save's rule says
    std::vector<std::string> Warnings;            // what its PNG does not show as the document does
    std::optional<TPlannedPng> Png;               // the plan's PNG when the rule exports the layer
    bool Written = false;                         // the PNG is complete
    bool Changed = false;                         // written with other bytes than the file there had
    std::uint64_t Bytes = 0;                      // its size once written
};

struct TDocumentReport {
    std::string File; // as given on the command line
    TDocumentOutcome Outcome = TDocumentOutcome::Failed;
    std::string Text;                 // refused: why; project file kept: the message; failed: the error
    std::string ProjectFile;          // once the document was read
    std::optional<TPSDHeader> Header; // what the file's header says, once it was read
    std::vector<int> RepeatedLayers;  // the layers whose names repeat an earlier one's
    // With --names: each layer whose PNG name repeats an earlier one's, and that layer.
    std::vector<TPngNameClash> PngNameClashes;
    bool ProjectFileChanged = false;  // exported: the project file's bytes changed
    bool Loaded = false;              // the layer table was read: Layers describe it
    std::vector<TLayerReport> Layers; // in file order
    // Under --watch: PNG files the export before this one wrote that this one no longer writes
    // (the layer was renamed, moved, hidden or removed). They are never deleted.
    std::vector<std::string> NoLongerExported;
};

// Exported, listed, or found up to date: what was asked was done.
bool Done(const TDocumentReport& document);

// Every layer of a loaded document with the save's verdict on it, as the plan of its save has it.
std::vector<TLayerReport> DescribeLayers(const TDocument& document, const TExportPlan& plan);
// Records a PNG the save has completed.
void MarkWritten(std::vector<TLayerReport>& layers, const TPngWritten& png);

// The JSON text of the whole run, exported with these options, ending in a line feed.
std::string ReportJson(const std::vector<TDocumentReport>& documents, const TExportOptions& options = {});

// Throws what writing the report at path would throw (EInOutError: "File access denied",
// ...) before any work is done; leaves nothing behind.
void CheckReportWritable(const std::string& path);
// Writes the report at path, replacing an earlier one only once complete.
void WriteReport(const std::string& path, const std::vector<TDocumentReport>& documents,
                 const TExportOptions& options = {});

} // namespace psdkvx
