#include "SaveCommand.h"

#include "PngExport.h"
#include "ProjectFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace psdkvx {

std::vector<std::string> OptimizerArguments(const std::string& pngPath, bool transparent) {
    return {pngPath, transparent ? "/c6" : "/c2"};
}

bool ProjectFileExists(const TDocument& document) {
    return FileExists(ProjectFileName(document.FileName));
}

TSaveResult SaveDocument(const TDocument& document, const TSaveOptions& options) {
    TSaveResult result;
    try {
        // Everyone who reads the output relies on this order: the project file is complete
        // before the first PNG, and every PNG is complete before the first optimizer starts.
        // Every PNG's name is known before anything is written: a project file never lists a
        // PNG that cannot be made.
        const std::optional<std::string> base = ProjectFileBase(document);
        if (!base) throw EFileNameNotWritable(document.FileName);
        const std::vector<int> layers = ExportedLayers(document);
        std::vector<TPngJob> pngs;
        pngs.reserve(layers.size());
        for (int r : layers) {
            const TPSDLayerRecord& record = document.Layers[r];
            const std::optional<std::string> path = PngPath(document, *base, record);
            if (!path) throw ELayerFileNameNotMade(document.FileName, r, record.Name);
            TPngJob& png = pngs.emplace_back(TPngJob{record.Pixels(), *path, kExportCompressionLevel});
            if (options.KnownInPlace) png.inPlaceBytes = options.KnownInPlace(record, png.path);
        }
        result.ProjectFileChanged = WriteProjectFile(document);
        TPngWatch watch;
        watch.StopRequested = options.StopRequested;
        watch.Written = [&](std::size_t job, std::uint64_t bytes, bool changed) {
            const TPngJob& png = pngs[job];
            const TPngWritten& written = result.Written.emplace_back(TPngWritten{
                layers[job], ExtractFileName(png.path), png.path, png.rows->IsTransparent(), bytes, changed});
            if (options.PngWritten) options.PngWritten(written);
        };
        result.Written.reserve(pngs.size());
        if (!WritePngs(pngs, options.Jobs, watch)) {
            result.Outcome = TSaveOutcome::Stopped;
            return result;
        }

        if (options.Optimize) {
            const std::string folder =
                options.OptimizerFolder.empty() ? ExecutableFolder() : options.OptimizerFolder;
            const std::string program = JoinPath(folder, kOptimizerFileName);
            for (const TPngJob& png : pngs) {
                auto arguments = OptimizerArguments(png.path, png.rows->IsTransparent());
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
