#include "PngExport.h"

#include "image/PngWriter.h"
#include "platform/Tuning.h"
#include "platform/WorkerPool.h"

#include <cstdint>
#include <mutex>

namespace psdkvx {

namespace {

// A layer that makes two pieces or more is always deflated in pieces (PngEncoder.h); the only
// choice here is how many of its pieces run at once.
bool IsLarge(const TPixelRows& image) {
    return PieceCount(image) >= 2;
}

} // namespace

// The save's parallelism, all of it: `threads` workers (0: one per processor) take the files
// in order, one file each. A large layer is cut into the same pieces whatever runs it; taken
// while fewer large layers are left than workers, its pieces are deflated on a share of the
// threads (so that no core idles at the end), otherwise one after the other on its worker.
// Either way its bytes are the same. Everything else is one file, one thread, one zlib stream.
bool WritePngs(const std::vector<TPngJob>& jobs, unsigned threads, const TPngWatch& watch) {
    if (jobs.empty()) return true;
    threads = ThreadCount(threads);

    // largeFrom[i]: how many large layers are still to start when job i starts.
    std::vector<unsigned> largeFrom(jobs.size() + 1, 0);
    for (std::size_t i = jobs.size(); i-- > 0;)
        largeFrom[i] = largeFrom[i + 1] + (IsLarge(*jobs[i].rows) ? 1 : 0);

    std::mutex writtenLock;
    return RunInOrderUntil(jobs.size(), threads, watch.StopRequested, [&](std::size_t i, unsigned) {
        unsigned pieceThreads = 1;
        if (IsLarge(*jobs[i].rows) && largeFrom[i] < threads)
            pieceThreads = (threads + largeFrom[i] - 1) / largeFrom[i];
        const std::uint64_t bytes = WritePngFile(*jobs[i].rows, jobs[i].level, jobs[i].path, pieceThreads);
        if (watch.Written) {
            std::lock_guard<std::mutex> hold(writtenLock);
            watch.Written(i, bytes);
        }
    });
}

} // namespace psdkvx
