#include "PngExport.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace psdkvx {

namespace {

// Below this many raw bytes a layer is cheaper to deflate as one stream than to split.
constexpr std::uint64_t kLargeLayerBytes = 4u << 20;

std::uint64_t RawBytes(const TPNGObject& image) {
    return std::uint64_t{image.Width()} * image.Height() * (image.IsTransparent() ? 4 : 3);
}

} // namespace

void WritePngs(const std::vector<TPngJob>& jobs, unsigned threads) {
    if (jobs.empty()) return;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());

    // largeFrom[i]: how many large layers are still to start when job i starts.
    std::vector<unsigned> largeFrom(jobs.size() + 1, 0);
    for (std::size_t i = jobs.size(); i-- > 0;)
        largeFrom[i] = largeFrom[i + 1] + (RawBytes(*jobs[i].image) >= kLargeLayerBytes ? 1 : 0);

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::exception_ptr firstError;
    std::size_t firstErrorJob = std::numeric_limits<std::size_t>::max();

    auto work = [&] {
        while (!failed.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= jobs.size()) return;
            unsigned pieces = 1;
            if (RawBytes(*jobs[i].image) >= kLargeLayerBytes && largeFrom[i] < threads)
                pieces = (threads + largeFrom[i] - 1) / largeFrom[i];
            try {
                jobs[i].image->SaveToFile(jobs[i].path, pieces);
            } catch (...) {
                std::lock_guard<std::mutex> hold(errorLock);
                if (i < firstErrorJob) {
                    firstErrorJob = i;
                    firstError = std::current_exception();
                }
                failed.store(true);
            }
        }
    };

    const auto helpers = static_cast<unsigned>(std::min<std::size_t>(threads, jobs.size())) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    try {
        for (unsigned t = 0; t < helpers; ++t)
            pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones that started, and this one, do the work.
    }
    work();
    for (std::thread& thread : pool)
        thread.join();
    if (firstError) std::rethrow_exception(firstError);
}

} // namespace psdkvx
