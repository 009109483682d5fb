#include "ExportFile.h"

#include "CheckFile.h"
#include "Summary.h"
#include "Text.h"
#include "commands/DocumentName.h"
#include "commands/ErrorText.h"
#include "commands/GridTexts.h"
#include "commands/LoadCommand.h"
#include "commands/ProjectFile.h"
#include "commands/SaveCommand.h"
#include "platform/Console.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/SystemText.h"
#include "psd/ByteSource.h"
#include "psd/PSDErrors.h"

#include <iostream>
#include <memory>

namespace psdkvx {

namespace {

// TExportResult::unreadable: whether a watch tries the file again once it is quiet.
constexpr bool kUnreadable = true;
constexpr bool kRead = false;

// The repeated-names message, its names as text (read through the system's code page; bytes
// that are not UTF-8 here as U+FFFD; an empty name as "(no name)").
std::string RepeatedNamesText(const TDocument& document, const std::vector<int>& repeatedLayers) {
    std::string names;
    for (int r : repeatedLayers)
        names += (names.empty() ? "" : ", ") + NameForMessage(document.Layers[r].Name);
    return "Repeated layer names; nothing can be saved: " + names;
}

// The refusal of a save whose pattern gives two layers one PNG file: each such layer with the
// one before it, and the file they would share.
std::string PngNameClashesText(const TDocument& document, const TExportPlan& plan,
                               const std::vector<TPngNameClash>& clashes) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about a text put before another.
    std::string text = "the names --names gives put two layers in one PNG file:";
    auto layer = [&](int r) {
        text.append("layer ").append(std::to_string(r)).append(" \"");
        text.append(NameForMessage(document.Layers[r].Name)).append("\"");
    };
    for (const TPngNameClash& clash : clashes) {
        const TPlannedPng* png = plan.Find(clash.Layer);
        text.append("\n");
        layer(clash.Earlier);
        text.append(" and ");
        layer(clash.Layer);
        text.append(": ").append(SystemTextAsText(png != nullptr ? png->Listed : std::string()));
    }
    return text.append("\nnothing written");
}

bool AskOverwrite(const std::string& projectFile) {
    std::cerr << projectFile << " exists; replace it? [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        std::cerr << '\n';
        return false;
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

void PrintRow(const TGridRow& row) {
    for (int c = 0; c < kPreviewColumn; ++c) {
        if (c > 0) std::cout << '\t';
        std::cout << UnicodeFromSystemText(row[static_cast<std::size_t>(c)]);
    }
    std::cout << '\n';
}

TExportResult Failed(const std::string& file, const std::exception_ptr& error, TDocumentReport& report,
                     bool unreadable) {
    report.Outcome = TDocumentOutcome::Failed;
    report.Text = ErrorText(error, TShownBy::Exporter, file);
    return {unreadable, report.Text};
}

// The output folder, or one above it, cannot be made.
class EFolderNotMade : public EFileError {
  public:
    explicit EFolderNotMade(const EInOutError& error)
        : EFileError(error.Path(),
                     "cannot make this folder (" +
                         (FileExists(error.Path()) ? std::string("a file has its name") : error.Fact()) +
                         ")") {}
};

// The folder the export writes to, made with the folders above it when missing.
void MakeOutputFolder(const std::string& folder) {
    try {
        MakeFolders(folder);
    } catch (const EInOutError& error) {
        throw EFolderNotMade(error);
    }
}

// Whether the save failed for a reason outside the document: the disk or the folder it was
// writing to, which may be mended without another save of the PSD.
bool OutsideTheDocument(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EInOutError&) {
        return true;
    } catch (const EFCreateError&) {
        return true;
    } catch (const EFolderNotMade&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether the save failed because the document's file changed while it was read.
bool ChangedWhileExported(const std::exception_ptr& error, const TByteSource* source) {
    try {
        std::rethrow_exception(error);
    } catch (const EDocumentChanged&) {
        return true;
    } catch (...) {
        return source != nullptr && source->Changed();
    }
}

} // namespace

TExportResult ExportFile(const std::string& file, const TExportSettings& settings, TDocumentReport& report) {
    const TOptions& options = settings.options;
    TTerminalProgress& progress = settings.progress;
    report = {};
    report.File = file;
    if (!IsDocumentName(file)) {
        report.Outcome = TDocumentOutcome::Refused;
        report.Text = ENotADocumentName(file).Fact();
        return {kUnreadable, report.Text + "; nothing written"};
    }

    auto document = std::make_unique<TDocument>();
    TLoadResult loaded;
    {
        TProgressShown shown(progress);
        TLoadOptions load{.OnlyLayerInfo = options.onlyLayerInfo,
                          .Pixels = TPixels::OnDemand,
                          .Jobs = options.jobs,
                          .ChecksumChannelData = settings.memory.Remembers()};
        load.Progress.StopRequested = settings.stopRequested;
        loaded = LoadDocument(*document, file, load);
    }
    report.Header = loaded.Header;
    switch (loaded.Outcome) {
    case TLoadOutcome::Refused:
    case TLoadOutcome::Damaged: // too short to be a PSD file, as a file of no PSD is refused
        report.Outcome = TDocumentOutcome::Refused;
        report.Text = loaded.Refusal;
        return {kUnreadable, loaded.Refusal + "; nothing written"};
    case TLoadOutcome::CannotOpen:
    case TLoadOutcome::Failed: {
        TExportResult failed = Failed(file, loaded.Error, report, kUnreadable);
        failed.message += "; nothing written";
        return failed;
    }
    case TLoadOutcome::Stopped:
        report.Outcome = TDocumentOutcome::Stopped;
        report.Text = "interrupted";
        return {};
    case TLoadOutcome::Loaded:
        break;
    }
    report.Loaded = true;
    TExportPlan plan;
    try {
        // Trimming, reshaping and showing layers as in the document look at the layers' alpha
        // here, which reads the file: a mask that cannot be read fails the document before
        // anything is written.
        plan = PlanExport(*document, options.exportOptions, options.jobs);
    } catch (...) {
        TExportPlan none;
        none.Options = options.exportOptions;
        report.Layers = DescribeLayers(*document, none);
        if (ChangedWhileExported(std::current_exception(), loaded.Source.get()))
            return Failed(file, std::make_exception_ptr(EDocumentChanged()), report, kUnreadable);
        return Failed(file, std::current_exception(), report, kRead);
    }
    report.ProjectFile = plan.ProjectFile;
    report.Layers = DescribeLayers(*document, plan);

    // The repeated-name rule: the layers' names, or with a name pattern the PNG names it gives.
    std::string repeatedNames;
    if (options.exportOptions.Names) {
        report.PngNameClashes = PngNameClashes(plan);
        for (const TPngNameClash& clash : report.PngNameClashes)
            report.RepeatedLayers.push_back(clash.Layer);
        if (!report.PngNameClashes.empty())
            repeatedNames = PngNameClashesText(*document, plan, report.PngNameClashes);
    } else if (!loaded.RepeatedLayers.empty()) {
        report.RepeatedLayers = loaded.RepeatedLayers;
        repeatedNames = RepeatedNamesText(*document, loaded.RepeatedLayers);
    }

    if (options.list) {
        report.Outcome = TDocumentOutcome::Listed;
        TExportResult result;
        if (!repeatedNames.empty()) result.message = repeatedNames;
        if (options.json) return result; // the whole run is printed at its end
        if (options.files.size() > 1) std::cout << file << ":\n";
        PrintRow(GridHeadings());
        for (const TPSDLayerRecord& record : document->Records())
            PrintRow(GridRowTexts(record, document->Header));
        return result;
    }
    if (!repeatedNames.empty()) {
        report.Outcome = TDocumentOutcome::RepeatedNames;
        return {kRead, repeatedNames};
    }
    if (options.check) return CheckFile(file, *document, plan, settings, report, loaded.Source.get());

    const std::string& projectFile = plan.ProjectFile;
    const bool ours = settings.memory.ProjectFileOurs();
    if (!options.yes && !ours && ProjectFileExists(plan)) {
        bool yes = false;
        const bool terminal = IsTerminal(TStandardStream::Input);
        if (terminal) {
            // The line stays away until the save shows it: whatever follows the answer (the
            // message of a file kept, after Ctrl+C too) starts on a clean line.
            progress.Show(false);
            yes = AskOverwrite(projectFile);
        }
        if (!yes) {
            report.Outcome = TDocumentOutcome::ProjectFileExists;
            report.Text = terminal ? projectFile + " kept on request"
                                   : projectFile + " exists and there is no terminal to ask";
            return {kRead, terminal
                               ? projectFile + " kept; nothing written"
                               : projectFile +
                                     " exists and there is no terminal to ask; skipped (--yes replaces it)"};
        }
    }

    TSaveOptions save;
    save.Optimize = options.optimize;
    save.Jobs = options.jobs;
    save.StopRequested = settings.stopRequested;
    save.PngWritten = [&](const TPngWritten& png) {
        MarkWritten(report.Layers, png);
        progress.PngWritten(png.Bytes);
    };
    if (settings.memory.Remembers()) {
        const TExportMemory& memory = settings.memory;
        const TDocument& loadedDocument = *document;
        save.KnownInPlace = [&memory, &loadedDocument, &plan](const TPlannedPng& png,
                                                              const TPSDLayerRecord& record) {
            return memory.KnownInPlace(png, record, loadedDocument, plan.Options);
        };
    }
    TSaveResult saved;
    {
        TProgressShown shown(progress);
        progress.BeginWriting(plan.Pngs.size());
        try {
            // Made anew for each export: a watch finds it again after it was removed.
            MakeOutputFolder(options.exportOptions.OutputFolder);
            saved = SaveDocument(*document, plan, save);
        } catch (...) {
            saved.Outcome = TSaveOutcome::Failed;
            saved.Error = std::current_exception();
        }
    }
    switch (saved.Outcome) {
    case TSaveOutcome::Failed:
        // A file that cannot be written may cost the memory its place: the next export writes all.
        settings.memory.Forget();
        // A read that failed because another program was writing the file (cutting it short,
        // say) is that, not a file that cannot be opened; like a file being written when it is
        // loaded, a watch tries it again once it is quiet.
        if (ChangedWhileExported(saved.Error, loaded.Source.get()))
            return Failed(file, std::make_exception_ptr(EDocumentChanged()), report, kUnreadable);
        {
            TExportResult failed = Failed(file, saved.Error, report, kRead);
            failed.retry = OutsideTheDocument(saved.Error);
            return failed;
        }
    case TSaveOutcome::Stopped:
        settings.memory.Forget();
        report.Outcome = TDocumentOutcome::Stopped;
        report.Text = "interrupted";
        return {kRead, "stopped: " + WhatWasWritten(saved)};
    case TSaveOutcome::Saved:
        break;
    }
    report.NoLongerExported = settings.memory.Remember(*document, saved, plan.Options);
    report.ProjectFileChanged = saved.ProjectFileChanged;
    report.Outcome = TDocumentOutcome::Exported;
    return {};
}

} // namespace psdkvx
