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
    const int count = std::min<int>(document.LayerCount, TPSDLayerRecordArray::High());
    std::vector<TPngJob> pngs;
    for (int r = 1; r <= count; ++r) {
        const TPSDLayerRecord& record = document.Layers[r];
        if (!IsExportedLayer(record)) continue;
        pngs.push_back({record.Pixels(), LayerFileName(base, record), kExportCompressionLevel});
    }
    WritePngs(pngs, callbacks.Jobs);

    if (optimize) {
        const std::string folder =
            callbacks.OptimizerFolder.empty() ? ExecutableFolder() : callbacks.OptimizerFolder;
        const std::string program = folder + "/" + kOptimizerFileName;
        for (int r = 1; r <= count; ++r) {
            const TPSDLayerRecord& record = document.Layers[r];
            if (!IsExportedLayer(record)) continue;
            auto arguments =
                OptimizerArguments(LayerFileName(base, record), record.Pixels()->IsTransparent());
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
