#include "PngExport.h"

#include "PngFile.h"
#include "image/PngWriter.h"
#include "psd/PSDErrors.h"
#include "toolkit/InOrderCommits.h"
#include "toolkit/WorkerPool.h"

#include <exception>
#include <utility>

namespace psdkvx {

// The save's parallelism, all of it: `threads` workers (0: one per processor) take the files
// in order, one file each. A large layer (one the writer deflates in pieces) is cut into the
// same pieces whatever runs it, so the only choice here is how many of them run at once; taken
// while fewer large layers are left than workers, its pieces are deflated on a share of the
// threads (so that no core idles at the end), otherwise one after the other on its worker.
// Either way its bytes are the same. Everything else is one file, one thread, one zlib stream.
//
// Each file is written whole into its temporary file as soon as a worker is free, but put in
// place strictly in file order, by whichever worker completes the file the order waits for, so
// no worker waits. A file that cannot be written stops the save there: no file after it is put
// in place (their temporary files are removed), and none is started once its failure is known
// (one that another worker started while it was failing is finished and dropped).
bool WritePngs(const TExportPlan& plan, const std::vector<std::optional<std::uint64_t>>& inPlace,
               unsigned threads, const TPngProgress& progress) {
    const std::size_t count = plan.Pngs.size();
    if (count == 0) return true;
    threads = ThreadCount(threads);
    const auto known = [&](std::size_t i) { return i < inPlace.size() ? inPlace[i] : std::nullopt; };

    // largeFrom[i]: how many large layers are still to start when PNG i starts.
    std::vector<unsigned> largeFrom(count + 1, 0);
    for (std::size_t i = count; i-- > 0;)
        largeFrom[i] = largeFrom[i + 1] + (!known(i) && IsDeflatedInPieces(*plan.Rows[i]) ? 1 : 0);

    TInOrderCommits<TPendingPng> commits(count, [&](std::size_t i, TPendingPng& png) {
        // Rows read while the document's file was being written may mix two versions of it:
        // such a PNG is never put in place, nor taken as holding the layer.
        if (plan.Rows[i]->SourceChanged()) throw EDocumentChanged();
        // A file that already holds these bytes keeps its time and identity; the one aside goes.
        if (png.changed) png.file->Commit();
        if (progress.Written) progress.Written(i, png.bytes, png.changed);
    });
    auto stop = [&] { return commits.AnyFailed() || (progress.StopRequested && progress.StopRequested()); };
    bool finished = false;
    try {
        finished = RunInOrderUntil(count, threads, stop, [&](std::size_t i, unsigned) {
            TPendingPng png;
            if (const std::optional<std::uint64_t> bytes = known(i)) {
                // Already in place: told of in its turn like any other, as unchanged.
                png.bytes = *bytes;
                png.changed = false;
                commits.Finished(i, std::move(png));
                return;
            }
            unsigned pieceThreads = 1;
            if (IsDeflatedInPieces(*plan.Rows[i]) && largeFrom[i] < threads)
                pieceThreads = (threads + largeFrom[i] - 1) / largeFrom[i];
            try {
                png = WritePngAside(*plan.Rows[i], kExportCompressionLevel, plan.Pngs[i].Path.value(),
                                    pieceThreads);
            } catch (...) {
                commits.Failed(i, std::current_exception());
                return;
            }
            commits.Finished(i, std::move(png));
        });
    } catch (...) {
        // StopRequested failed; a file before the one it was asked for may have failed first.
        commits.RethrowFirstFailure();
        throw;
    }
    commits.RethrowFirstFailure();
    return finished;
}

} // namespace psdkvx
