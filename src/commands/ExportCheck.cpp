#include "ExportCheck.h"

#include "PngExport.h"
#include "ProjectFile.h"
#include "image/PngWriter.h"
#include "platform/ExistingFile.h"
#include "platform/Paths.h"
#include "psd/PSDErrors.h"
#include "toolkit/ByteSink.h"
#include "toolkit/WorkerPool.h"

#include <algorithm>

namespace psdkvx {

namespace {

// Thrown by the sink at the first byte that differs: the rest of the PNG need not be encoded.
struct TDiffersHere {};

// Takes the bytes a PNG would be written with and compares them with the file there.
class TComparingSink : public TByteSink {
  public:
    explicit TComparingSink(const std::string& path) : existing_(path) {}
    void Write(const std::uint8_t* data, std::size_t count) override {
        existing_.Compare(data, count);
        if (existing_.Differs()) throw TDiffersHere();
        bytes_ += count;
    }
    using TByteSink::Write;
    bool Same() const { return existing_.Same(); }
    std::uint64_t Bytes() const { return bytes_; }

  private:
    TExistingFileComparison existing_;
    std::uint64_t bytes_ = 0; // compared and the same
};

TFileCheck CheckPng(const TPixelRows& rows, const std::string& path, unsigned threads, std::uint64_t& bytes) {
    if (!FileExists(path)) return TFileCheck::Missing;
    TComparingSink sink(path);
    try {
        WritePng(rows, kExportCompressionLevel, sink, threads);
    } catch (const TDiffersHere&) {
        bytes = sink.Bytes();
        return TFileCheck::Differs;
    }
    bytes = sink.Bytes();
    return sink.Same() ? TFileCheck::Same : TFileCheck::Differs;
}

} // namespace

bool TExportCheck::AllSame() const {
    return !Stopped && ProjectFile == TFileCheck::Same &&
           std::all_of(Pngs.begin(), Pngs.end(), [](TFileCheck png) { return png == TFileCheck::Same; });
}

TExportCheck CheckExport(const TDocument& document, const TExportPlan& plan, unsigned threads,
                         const std::function<bool()>& stopRequested,
                         const std::function<void(std::uint64_t bytes)>& pngChecked) {
    // What a save refuses before it writes anything, the check refuses too.
    const std::string text = ProjectFileText(document, plan);
    for (const TPlannedPng& png : plan.Pngs)
        if (!png.Path)
            throw ELayerFileNameNotMade(document.FileName, png.Layer, document.Layers[png.Layer].Name);

    TExportCheck check;
    check.ProjectFile = !FileExists(plan.ProjectFile)       ? TFileCheck::Missing
                        : FileHolds(plan.ProjectFile, text) ? TFileCheck::Same
                                                            : TFileCheck::Differs;
    const std::size_t count = plan.Pngs.size();
    check.Pngs.assign(count, TFileCheck::Missing);
    threads = ThreadCount(threads);
    // As a save shares the threads: a large layer taken while fewer large layers are left than
    // threads has its pieces deflated on a share of them.
    std::vector<unsigned> largeFrom(count + 1, 0);
    for (std::size_t i = count; i-- > 0;)
        largeFrom[i] = largeFrom[i + 1] + (IsDeflatedInPieces(*plan.Rows[i]) ? 1 : 0);
    check.Stopped = !RunInOrderUntil(count, threads, stopRequested, [&](std::size_t i, unsigned) {
        unsigned pieceThreads = 1;
        if (IsDeflatedInPieces(*plan.Rows[i]) && largeFrom[i] < threads)
            pieceThreads = (threads + largeFrom[i] - 1) / largeFrom[i];
        std::uint64_t bytes = 0;
        check.Pngs[i] = CheckPng(*plan.Rows[i], *plan.Pngs[i].Path, pieceThreads, bytes);
        // Rows read while the PSD was being written may mix two versions of it.
        if (plan.Rows[i]->SourceChanged()) throw EDocumentChanged();
        if (pngChecked) pngChecked(bytes);
    });
    return check;
}

} // namespace psdkvx
