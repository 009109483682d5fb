// Whether the files a save would write are there already with exactly its bytes, worked out
// without writing anything, not even a temporary file: the project file's text and every PNG's
// bytes, encoded by the writer every save uses and compared with the file there as they come.
#pragma once

#include "Document.h"
#include "ExportPlan.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace psdkvx {

enum class TFileCheck {
    Same,    // the file holds exactly the bytes the save would write
    Differs, // it holds other bytes
    Missing, // there is no file of that name
};

struct TExportCheck {
    TFileCheck ProjectFile = TFileCheck::Missing;
    std::vector<TFileCheck> Pngs; // Pngs[i] for plan.Pngs[i]
    bool Stopped = false;         // stopRequested ended it: the PNGs not reached are Missing

    // Every file is there with its bytes (and the check was not stopped).
    bool AllSame() const;
};

// Checks the plan's project file and PNGs on up to `threads` threads (0: one per processor);
// the bytes compared are the same whatever the thread count. stopRequested, unless empty, is
// asked before each PNG; pngChecked, unless empty, is told of each PNG once it is checked, with
// the bytes compared, from any of the threads (calls may overlap). Throws what a save would throw before it
// writes anything (the PSD's name or a PNG's cannot be written) and EDocumentChanged when the PSD changed
// while its pixels were read.
TExportCheck CheckExport(const TDocument& document, const TExportPlan& plan, unsigned threads,
                         const std::function<bool()>& stopRequested = {},
                         const std::function<void(std::uint64_t bytes)>& pngChecked = {});

} // namespace psdkvx
