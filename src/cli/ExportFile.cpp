#include "ExportFile.h"

#include "Summary.h"
#include "Text.h"
#include "commands/ErrorText.h"
#include "commands/GridTexts.h"
#include "commands/LoadCommand.h"
#include "commands/NameRules.h"
#include "commands/ProjectFile.h"
#include "commands/SaveCommand.h"
#include "platform/Console.h"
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

std::string WithLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out += text[i];
    return out;
}

// The repeated-names message as the window gives it, with line feeds, its names as text (read
// through the system's code page; bytes that are not UTF-8 here as U+FFFD; an empty name as
// "(no name)").
std::string RepeatedNamesText(const TDocument& document, const std::vector<int>& repeatedLayers) {
    std::string names;
    for (int r : repeatedLayers)
        names += NameForMessage(document.Layers[r].Name) + ",";
    return WithLineFeeds(DuplicateNamesMessage(names));
}

bool AskOverwrite(const std::string& projectFile) {
    std::cerr << projectFile << ": " << kConfirmOverwriteText << " [y/N] " << std::flush;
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
    // The output names drop the last four characters of the PSD's name, whatever they are;
    // for any other name they would lose part of the name or folder.
    if (!HasExtension(file, ".psd")) {
        report.Outcome = TDocumentOutcome::Refused;
        report.Text = "the file name does not end in .psd";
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
        load.Watch.StopRequested = settings.stopRequested;
        loaded = LoadDocument(*document, file, load);
    }
    switch (loaded.Outcome) {
    case TLoadOutcome::Refused:
    case TLoadOutcome::Damaged: // too short to be a PSD file, as a file of no PSD is refused
        report.Outcome = TDocumentOutcome::Refused;
        report.Text = loaded.Refusal;
        return {kUnreadable, loaded.Refusal + "; nothing written"};
    case TLoadOutcome::CannotOpen:
    case TLoadOutcome::Failed:
        return Failed(file, loaded.Error, report, kUnreadable);
    case TLoadOutcome::Stopped:
        report.Outcome = TDocumentOutcome::Stopped;
        report.Text = "interrupted";
        return {};
    case TLoadOutcome::Loaded:
        break;
    }
    report.Loaded = true;
    report.ProjectFile = ProjectFileName(document->FileName);
    const TExportOptions exportOptions{.AsShown = options.asShown};
    TExportPlan plan;
    try {
        plan = PlanExport(*document, exportOptions);
    } catch (...) {
        // Shown as in the document, each layer's alpha is read to plan its PNG: a mask that
        // cannot be read fails the document before anything is written.
        TExportPlan none;
        none.Options = exportOptions;
        report.Layers = DescribeLayers(*document, none);
        if (ChangedWhileExported(std::current_exception(), loaded.Source.get()))
            return Failed(file, std::make_exception_ptr(EDocumentChanged()), report, kUnreadable);
        return Failed(file, std::current_exception(), report, kRead);
    }
    report.Layers = DescribeLayers(*document, plan);

    if (options.list) {
        report.Outcome = TDocumentOutcome::Listed;
        TExportResult result;
        if (!loaded.RepeatedLayers.empty())
            result.message = RepeatedNamesText(*document, loaded.RepeatedLayers);
        PrintRow(GridHeadings());
        for (const TPSDLayerRecord& record : document->Records())
            PrintRow(GridRowTexts(record));
        return result;
    }
    if (!loaded.RepeatedLayers.empty()) {
        report.Outcome = TDocumentOutcome::RepeatedNames;
        report.RepeatedLayers = loaded.RepeatedLayers;
        return {kRead, RepeatedNamesText(*document, loaded.RepeatedLayers) + "\nnothing written"};
    }

    const std::string projectFile = ProjectFileName(document->FileName);
    const bool ours = settings.memory.ProjectFileOurs();
    if (!options.yes && !ours && ProjectFileExists(*document)) {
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
        save.KnownInPlace = [&memory, &loadedDocument](const TPlannedPng& png,
                                                       const TPSDLayerRecord& record) {
            return memory.KnownInPlace(png, record, loadedDocument);
        };
    }
    TSaveResult saved;
    {
        TProgressShown shown(progress);
        progress.BeginWriting(plan.Pngs.size());
        saved = SaveDocument(*document, plan, save);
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
        return Failed(file, saved.Error, report, kRead);
    case TSaveOutcome::Stopped:
        settings.memory.Forget();
        report.Outcome = TDocumentOutcome::Stopped;
        report.Text = "interrupted";
        return {};
    case TSaveOutcome::Saved:
        break;
    }
    report.NoLongerExported = settings.memory.Remember(*document, saved);
    report.Outcome = TDocumentOutcome::Exported;
    return {};
}

} // namespace psdkvx
