#include "PngExport.h"

#include "image/PngWriter.h"
#include "platform/OrderedPool.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <thread>

namespace psdkvx {

namespace {

// Below this many raw bytes a layer is cheaper to deflate as one stream than to split.
constexpr std::uint64_t kLargeLayerBytes = 4u << 20;

std::uint64_t RawBytes(const TPngRows& image) {
    return std::uint64_t{image.Width()} * image.Height() * (image.IsTransparent() ? 4 : 3);
}

} // namespace

bool WritePngs(const std::vector<TPngJob>& jobs, unsigned threads, const TPngWatch& watch) {
    if (jobs.empty()) return true;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());

    // largeFrom[i]: how many large layers are still to start when job i starts.
    std::vector<unsigned> largeFrom(jobs.size() + 1, 0);
    for (std::size_t i = jobs.size(); i-- > 0;)
        largeFrom[i] = largeFrom[i + 1] + (RawBytes(*jobs[i].rows) >= kLargeLayerBytes ? 1 : 0);

    std::mutex writtenLock;
    return RunInOrderUntil(jobs.size(), threads, watch.StopRequested, [&](std::size_t i) {
        unsigned pieces = 1;
        if (RawBytes(*jobs[i].rows) >= kLargeLayerBytes && largeFrom[i] < threads)
            pieces = (threads + largeFrom[i] - 1) / largeFrom[i];
        const std::uint64_t bytes = WritePngFile(*jobs[i].rows, jobs[i].level, jobs[i].path, pieces);
        if (watch.Written) {
            std::lock_guard<std::mutex> hold(writtenLock);
            watch.Written(i, bytes);
        }
    });
}

} // namespace psdkvx
