#include "SaveCommand.h"

#include "PngExport.h"
#include "ProjectFile.h"
#include "image/PngChunks.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <memory>

namespace psdkvx {

std::vector<std::string> OptimizerArguments(const std::string& pngPath, const TSampleFormat& format) {
    // The optimizer's colour type option is the PNG's own: /c0 grey, /c2 RGB, /c4 grey and alpha, /c6 RGBA.
    return {pngPath, "/c" + std::to_string(static_cast<int>(ColourTypeOf(format)))};
}

std::string WhatWasWritten(const TSaveResult& result) {
    return std::to_string(result.Written.size()) + " of " + std::to_string(result.Planned) +
           " PNG files written; the project file was " +
           (result.ProjectFileChanged ? "written" : "not changed");
}

bool ProjectFileExists(const TDocument& document) {
    return FileExists(ProjectFileName(document.FileName));
}

bool ProjectFileExists(const TExportPlan& plan) {
    return FileExists(plan.ProjectFile);
}

TSaveResult SaveDocument(const TDocument& document, const TSaveOptions& options) {
    return SaveDocument(document, PlanExport(document), options);
}

TSaveResult SaveDocument(const TDocument& document, const TExportPlan& plan, const TSaveOptions& options) {
    TSaveResult result;
    try {
        // Everyone who reads the output relies on this order: the project file is complete
        // before the first PNG, but in place only once every PNG it names is, and every PNG is
        // complete before the first optimizer starts. Every PNG's name is known before
        // anything is written: a project file never lists a PNG that cannot be made.
        result.Planned = plan.Pngs.size();
        if (!plan.Base) throw EFileNameNotWritable(document.FileName);
        std::vector<std::optional<std::uint64_t>> inPlace(plan.Pngs.size());
        for (std::size_t i = 0; i < plan.Pngs.size(); ++i) {
            const TPlannedPng& planned = plan.Pngs[i];
            const TPSDLayerRecord& record = document.Layers[planned.Layer];
            if (!planned.Path) throw ELayerFileNameNotMade(document.FileName, planned.Layer, record.Name);
            if (options.KnownInPlace) inPlace[i] = options.KnownInPlace(planned, record);
        }
        // A save stopped or failing before its last PNG drops it: the file there before stays.
        const std::unique_ptr<TAtomicFile> projectFile = WriteProjectFileAside(document, plan);
        TPngProgress progress;
        progress.StopRequested = options.StopRequested;
        progress.Written = [&](std::size_t png, std::uint64_t bytes, bool changed) {
            const TPngWritten& written =
                result.Written.emplace_back(TPngWritten{plan.Pngs[png], bytes, changed});
            if (options.PngWritten) options.PngWritten(written);
        };
        result.Written.reserve(plan.Pngs.size());
        if (!WritePngs(plan, inPlace, options.Jobs, progress)) {
            result.Outcome = TSaveOutcome::Stopped;
            return result;
        }
        if (projectFile) {
            projectFile->Commit();
            result.ProjectFileChanged = true;
        }

        if (options.Optimize) {
            const std::string folder =
                options.OptimizerFolder.empty() ? ExecutableFolder() : options.OptimizerFolder;
            const std::string program = JoinPath(folder, kOptimizerFileName);
            for (const TPlannedPng& png : plan.Pngs) {
                auto arguments = OptimizerArguments(*png.Path, png.Format);
                // The optimizer is optional: whether it could be started is of no consequence.
                if (options.StartProgram)
                    options.StartProgram(program, arguments);
                else
                    StartProgram(program, arguments);
            }
        }
    } catch (...) {
        result.Outcome = TSaveOutcome::Failed;
        result.Error = std::current_exception();
    }
    return result;
}

} // namespace psdkvx
