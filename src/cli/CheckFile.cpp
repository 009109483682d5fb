/*
 * Judges whether the files on disk still match a planned export, and turns that into the
 * document's outcome. The comparison runs first, and an error or a stop there ends the work with
 * its own outcome before a file is named. Next come the messages for the project file and the
 * PNGs, then a search of the last export's list for PNGs left over. The final outcome needs both
 * parts to be in order.
 */
#include "CheckFile.h"

#include "Messages.h"
#include "Text.h"
#include "commands/ErrorText.h"
#include "commands/ExportCheck.h"
#include "platform/Paths.h"
#include "psd/PSDErrors.h"

#include <algorithm>

namespace psdkvx {

namespace {

// A path in a message: as text.
std::string Shown(const std::string& path) {
    return AsText(path);
}

} // namespace

TExportResult CheckFile(const std::string& file, const TDocument& document, const TExportPlan& plan,
                        const TExportSettings& settings, TDocumentReport& report, const TByteSource* source) {
    TExportCheck check;
    try {
        // Lives only inside the try block, so it is gone before the messages below are printed.
        TProgressShown shown(settings.progress);
        settings.progress.BeginWriting(plan.Pngs.size(), true);
        check = CheckExport(document, plan, settings.options.jobs, settings.stopRequested,
                            [&](std::uint64_t bytes) { settings.progress.PngWritten(bytes); });
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        // A document that changed during the comparison replaces whatever error that led to, since
        // the failed read may only be its consequence.
        if (source != nullptr && source->Changed()) error = std::make_exception_ptr(EDocumentChanged());
        report.Outcome = TDocumentOutcome::Failed;
        report.Text = ErrorText(error, TShownBy::Exporter, file);
        return {false, report.Text};
    }
    if (check.Stopped) {
        report.Outcome = TDocumentOutcome::Stopped;
        report.Text = "interrupted";
        return {};
    }
    auto tell = [&](const std::string& path, TFileCheck state) {
        if (state == TFileCheck::Missing) Say(file, Shown(path) + " is missing");
        if (state == TFileCheck::Differs)
            Say(file, Shown(path) + " differs from what the export would write");
    };
    tell(plan.ProjectFile, check.ProjectFile);
    // The states in check.Pngs are matched to the planned PNGs by position.
    for (std::size_t i = 0; i < plan.Pngs.size(); ++i)
        tell(*plan.Pngs[i].Path, check.Pngs[i]);
    bool stale = false;
    if (settings.lastExport != nullptr) {
        for (const std::string& before : settings.lastExport->PngsOf(plan.ProjectFile)) {
            // Gone already, or written again by this export under this name or another spelling.
            if (!FileExists(before)) continue;
            if (std::any_of(plan.Pngs.begin(), plan.Pngs.end(),
                            [&](const TPlannedPng& png) { return SameFile(*png.Path, before); }))
                continue;
            Say(file, Shown(before) + " was written by the last export and would no longer be");
            stale = true;
        }
    }
    // A leftover alone is enough: with every planned file the same but one old PNG still there,
    // the document is out of date.
    report.Outcome = check.AllSame() && !stale ? TDocumentOutcome::UpToDate : TDocumentOutcome::OutOfDate;
    return {};
}

} // namespace psdkvx
