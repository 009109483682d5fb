// --watch: after the first export of each file, the exporter keeps running and exports a file
// again each time it changes, once it has been quiet for the settle time, until interrupted.
#pragma once

#include "ExportFile.h"
#include "ExportReport.h"
#include "Options.h"
#include "TerminalProgress.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace psdkvx {

class TWatch;

// The watch of options.files. It starts watching when it is made, before the first exports, so
// that a save made while they run is not missed.
class TFileWatch {
  public:
    explicit TFileWatch(const TOptions& options);
    ~TFileWatch();
    TFileWatch(const TFileWatch&) = delete;
    TFileWatch& operator=(const TFileWatch&) = delete;

    // What file i's exports put in place: the first export of each file is given it too.
    TExportMemory& Memory(std::size_t i);
    // How the first export of file i ended: one that failed for a reason outside the file is
    // tried again a few seconds later.
    void FirstExport(std::size_t i, const TExportResult& result);

    // Once the first exports are done (documents[i] and Memory(i) are what file i's last
    // export left): exports each file again each time it changes. Each re-export replaces
    // documents[i], calls reportChanged, then prints its summary line (with the time of day)
    // or its message. An export that failed for a reason outside the file (a full disk, a folder
    // that cannot be written) is tried again a few seconds later, then less and less often, at
    // least once a minute, until it succeeds or the file changes. Returns when an interrupt is caught, any
    // export running then stopped as a cancelled save is.
    void Run(TTerminalProgress& progress, std::vector<TDocumentReport>& documents,
             const std::function<void()>& reportChanged);

  private:
    std::unique_ptr<TWatch> watch_;
};

} // namespace psdkvx
