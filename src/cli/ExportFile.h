// One document through the exporter: loaded, then listed or exported, with what became of it
// told to its report. Under --watch the export remembers what it put in place, so that the next
// export of the same file encodes only the layers that changed.
#pragma once

#include "ExportReport.h"
#include "Options.h"
#include "TerminalProgress.h"
#include "platform/Paths.h"

#include <functional>
#include <string>
#include <vector>

namespace psdkvx {

// What a watch keeps of a file's last export.
struct TExportMemory {
    // The project file there is the one this watch wrote: it is replaced without asking.
    bool projectFileOurs = false;
    // Each PNG the last export put in place: the layer it holds (its name, place, size, channels
    // and the checksum of its stored channel data) and the file as it was left. A layer that is
    // the same, whose file is still as it was left, need not be decoded or encoded again.
    struct TPlaced {
        std::string layer;
        std::string path;
        TFileStamp stamp;
    };
    std::vector<TPlaced> placed;
};

enum class TExportOutcome {
    Done,       // exported, or listed
    NotDone,    // repeated names, the project file kept, or a file could not be written
    Unreadable, // refused, or the file could not be read (it may be being written just now)
    Stopped,    // an interrupt stopped it as a cancelled save does
};

struct TExportResult {
    TExportOutcome outcome = TExportOutcome::Done;
    std::string message; // what to tell the user on standard error, without the file's name
};

struct TExportSettings {
    const TOptions& options;
    TTerminalProgress& progress;
    std::function<bool()> stopRequested;
    TExportMemory* memory = nullptr; // under --watch; then report.NoLongerExported is filled
};

TExportResult ExportFile(const std::string& file, const TExportSettings& settings, TDocumentReport& report);

// The reader's texts already name the file; name it once, with the path as given.
std::string ErrorText(const std::string& file, std::string text);

} // namespace psdkvx
