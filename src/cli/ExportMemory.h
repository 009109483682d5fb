// What a watch keeps of a file's last export, so that the next export of the same file encodes
// only the layers that changed and replaces the project file it wrote without asking. An export
// that is not watched is given a memory that remembers nothing.
#pragma once

#include "commands/Document.h"
#include "commands/ExportPlan.h"
#include "commands/SaveCommand.h"
#include "platform/Paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

class TExportMemory {
  public:
    // remembers: whether this memory keeps anything (under --watch).
    explicit TExportMemory(bool remembers = true) : remembers_(remembers) {}

    // Whether it keeps anything: the load then sums each layer's channel data, which tells a
    // layer that changed from one that did not.
    bool Remembers() const { return remembers_; }
    // The project file there is the one this memory's exports wrote: it is replaced without asking.
    bool ProjectFileOurs() const { return projectFileOurs_; }

    // The size of the file at png.Path when the last export put exactly this layer's PNG there
    // (from the same stored data of the layer and of the records it is made from, shaped with the
    // same options) and the file is still as it was left; nothing otherwise.
    std::optional<std::uint64_t> KnownInPlace(const TPlannedPng& png, const TPSDLayerRecord& record,
                                              const TDocument& document, const TExportOptions& options) const;

    // The export stopped or failed: what it had placed may be gone, so the next export writes all.
    void Forget() { placed_.clear(); }

    // Remembers what this export put in place; returns the names of the PNG files the last
    // export put there that this one no longer writes (never deleted: the user may still want them).
    std::vector<std::string> Remember(const TDocument& document, const TSaveResult& saved,
                                      const TExportOptions& options);

  private:
    // Each PNG the last export put in place: the layer it holds (its name, place, size, channels,
    // the checksum of its stored channel data, its masks, the same of the records the PNG is
    // made from besides, and the options it was shaped with) and the file as it was left.
    struct TPlaced {
        std::string layer;
        std::string path;
        TFileStamp stamp;
    };

    bool remembers_;
    bool projectFileOurs_ = false;
    std::vector<TPlaced> placed_;
};

} // namespace psdkvx
