#include "SaveCommand.h"

#include "PngExport.h"
#include "ProjectFile.h"
#include "platform/Process.h"

#include <algorithm>

namespace psdkvx {

namespace {

// "Save KVX" is unavailable while the command runs and available again however it ends.
class TSaveAvailableGuard {
  public:
    explicit TSaveAvailableGuard(TCommandState& state) : state_(state) { state_.SaveAvailable = false; }
    ~TSaveAvailableGuard() { state_.SaveAvailable = true; }
    TSaveAvailableGuard(const TSaveAvailableGuard&) = delete;
    TSaveAvailableGuard& operator=(const TSaveAvailableGuard&) = delete;

  private:
    TCommandState& state_;
};

} // namespace

std::vector<std::string> OptimizerArguments(const std::string& pngPath, bool transparent) {
    return {pngPath, transparent ? "/c6" : "/c2"};
}

TSaveResult RunSaveCommand(const TDocument& document, TCommandState& state, bool optimize,
                           const TSaveCallbacks& callbacks) {
    TSaveAvailableGuard guard(state);

    if (FileExists(ProjectFileName(document.FileName))) {
        if (!callbacks.ConfirmOverwrite || !callbacks.ConfirmOverwrite()) return TSaveResult::Declined;
    }

    // Everyone who reads the output relies on this order: the project file is complete before
    // the first PNG, and every PNG is complete before the first optimizer starts.
    WriteProjectFile(document);

    const std::string base = PngBaseName(document.FileName);
    const std::vector<int> layers = ExportedLayers(document);
    std::vector<TPngJob> pngs;
    pngs.reserve(layers.size());
    for (int r : layers) {
        const TPSDLayerRecord& record = document.Layers[r];
        pngs.push_back({record.Pixels(), LayerFileName(base, record), kExportCompressionLevel});
    }
    TPngWatch watch;
    watch.StopRequested = callbacks.StopRequested;
    if (callbacks.PngWritten) {
        watch.Written = [&](std::size_t job, std::uint64_t bytes) {
            const TPngJob& png = pngs[job];
            callbacks.PngWritten(
                {layers[job], ExtractFileName(png.path), png.path, png.rows->IsTransparent(), bytes});
        };
    }
    if (!WritePngs(pngs, callbacks.Jobs, watch)) return TSaveResult::Stopped;

    if (optimize) {
        const std::string folder =
            callbacks.OptimizerFolder.empty() ? ExecutableFolder() : callbacks.OptimizerFolder;
        const std::string program = folder + "/" + kOptimizerFileName;
        for (const TPngJob& png : pngs) {
            auto arguments = OptimizerArguments(png.path, png.rows->IsTransparent());
            // The optimizer is optional: whether it could be started is of no consequence.
            if (callbacks.StartProgram)
                callbacks.StartProgram(program, arguments);
            else
                StartProgram(program, arguments);
        }
    }
    return TSaveResult::Saved;
}

} // namespace psdkvx
