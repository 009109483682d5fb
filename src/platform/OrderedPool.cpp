#include "OrderedPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace psdkvx {

unsigned WorkerCount(std::size_t count, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));
}

void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job) {
    RunInOrder(count, threads, [&job](std::size_t i, unsigned) { job(i); });
}

namespace {

// Every RunInOrder: stopRequested, when given, is asked under the lock that hands out jobs,
// so its answers come in job order.
bool Run(std::size_t count, unsigned threads, const std::function<bool()>* stopRequested,
         const std::function<void(std::size_t, unsigned)>& job) {
    if (count == 0) return true;
    threads = WorkerCount(count, threads);

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex takeLock;
    bool stopped = false;
    std::mutex errorLock;
    std::exception_ptr firstError;
    std::size_t firstErrorJob = count;

    auto fail = [&](std::size_t i) {
        std::lock_guard<std::mutex> hold(errorLock);
        if (i < firstErrorJob) {
            firstErrorJob = i;
            firstError = std::current_exception();
        }
        failed.store(true);
    };

    // The next job, or count when there is none to start.
    auto take = [&]() -> std::size_t {
        if (stopRequested == nullptr) return next.fetch_add(1);
        std::lock_guard<std::mutex> hold(takeLock);
        if (stopped || next.load() >= count) return count;
        try {
            stopped = (*stopRequested)();
        } catch (...) {
            // Counted as a failure of the job it was asked for.
            fail(next.load());
            return count;
        }
        return stopped ? count : next.fetch_add(1);
    };

    auto work = [&](unsigned worker) {
        while (!failed.load()) {
            const std::size_t i = take();
            if (i >= count) return;
            try {
                job(i, worker);
            } catch (...) {
                fail(i);
            }
        }
    };

    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(work, t);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones that started, and this one, do the work.
    }
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (firstError) std::rethrow_exception(firstError);
    return !stopped;
}

} // namespace

void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& job) {
    Run(count, threads, nullptr, job);
}

bool RunInOrderUntil(std::size_t count, unsigned threads, const std::function<bool()>& stopRequested,
                     const std::function<void(std::size_t)>& job) {
    const std::function<void(std::size_t, unsigned)> anyWorker = [&job](std::size_t i, unsigned) { job(i); };
    return Run(count, threads, stopRequested ? &stopRequested : nullptr, anyWorker);
}

} // namespace psdkvx
