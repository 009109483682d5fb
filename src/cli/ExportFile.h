// One document through the exporter: loaded, then listed or exported, with what became of it
// told to its report. Under --watch the export remembers what it put in place, so that the next
// export of the same file encodes only the layers that changed.
#pragma once

#include "ExportMemory.h"
#include "ExportReport.h"
#include "LastExport.h"
#include "Options.h"
#include "TerminalProgress.h"

#include <functional>
#include <string>

namespace psdkvx {

// What became of the document is its report's Outcome; this is what the exporter does next.
struct TExportResult {
    // Refused, or the file could not be read, or it changed while it was (it may be being
    // written just now): a watch tries it again once it has been quiet.
    bool unreadable = false;
    std::string message; // what to tell the user on standard error, without the file's name
    // The save failed for a reason outside the document (a full disk, a folder that cannot be
    // written): a watch tries it again after a while, though the file has not changed.
    bool retry = false;
};

struct TExportSettings {
    const TOptions& options;
    TTerminalProgress& progress;
    std::function<bool()> stopRequested;
    TExportMemory& memory; // remembering under --watch; then report.NoLongerExported is filled
    const TLastExport* lastExport = nullptr; // --check --report: what the last export wrote
};

TExportResult ExportFile(const std::string& file, const TExportSettings& settings, TDocumentReport& report);

} // namespace psdkvx
