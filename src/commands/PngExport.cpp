#include "PngExport.h"

#include "image/PngWriter.h"
#include "platform/Tuning.h"
#include "platform/WorkerPool.h"

#include <cstdint>
#include <mutex>

namespace psdkvx {

namespace {

// The bytes of a layer's samples, without the PNG's filter type bytes.
std::uint64_t SampleBytes(const TPixelRows& image) {
    return std::uint64_t{image.Width()} * image.Height() * (image.IsTransparent() ? 4 : 3);
}

// A layer whose samples fill a piece of a split deflate is worth cutting into pieces; below
// that it is cheaper to deflate as one stream.
bool IsLarge(const TPixelRows& image) {
    return SampleBytes(image) >= kPieceBytes;
}

} // namespace

// The save's parallelism, all of it: `threads` workers (0: one per processor) take the files
// in order, one file each. A large layer taken while fewer large layers are left than
// workers would leave cores idle at the end, so it is itself deflated in pieces on a share of
// the threads (WritePng then cuts it in pieces of kPieceBytes filtered bytes, if it makes two
// or more). Everything else is one file, one thread, one zlib stream.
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
