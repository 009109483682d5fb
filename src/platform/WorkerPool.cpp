/*
 * Runs numbered jobs on several threads, handing them out in ascending order, in two ways. The
 * run-to-completion functions go through Run, where the calling thread works beside its helpers
 * and joins them before returning. THandBackInOrder starts its workers in the constructor and
 * leaves the caller to collect finished jobs with Take, while Work stays within a set distance
 * ahead of it. In both, an exception from a job keeps further jobs from being handed out and is
 * rethrown on the caller's thread.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace psdkvx {

unsigned ThreadCount(unsigned threads) {
    return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

unsigned WorkerCount(std::size_t count, unsigned threads) {
    threads = ThreadCount(threads);
    // Never more threads than jobs, and at least one: 3 jobs on 8 threads give 3, 0 jobs give 1.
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
        // Failures can arrive out of order: if job 5 fails and then job 3, job 3's exception
        // replaces it. Starting from count lets the first failure in.
        if (i < firstErrorJob) {
            firstErrorJob = i;
            firstError = std::current_exception();
        }
        failed.store(true);
    };

    // The next job, or count when there is none to start.
    auto take = [&]() -> std::size_t {
        // The counter may run past count, by one for each worker that finds nothing left.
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
    // The calling thread is worker 0 and the helpers are numbered from 1, so threads counts them
    // all.
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (firstError) std::rethrow_exception(firstError);
    // stopped is set only while a job was still waiting to be taken, so false means at least one
    // never started.
    return !stopped;
}

} // namespace

void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& job) {
    Run(count, threads, nullptr, job);
}

bool RunInOrderUntil(std::size_t count, unsigned threads, const std::function<bool()>& stopRequested,
                     const std::function<void(std::size_t, unsigned)>& job) {
    return Run(count, threads, stopRequested ? &stopRequested : nullptr, job);
}

THandBackInOrder::THandBackInOrder(std::size_t count, unsigned threads, std::size_t ahead,
                                   std::function<void(std::size_t)> job)
    : job_(std::move(job)), done_(count, 0), ahead_(ahead) {
    try {
        for (unsigned t = 0; t < threads; ++t)
            workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Without a single worker, Take would wait for ever.
        if (workers_.empty()) throw; // the threads that did start do all the jobs
    }
}

THandBackInOrder::~THandBackInOrder() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock so that a worker about to sleep cannot miss it. Running jobs finish;
        // the rest are dropped.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void THandBackInOrder::Take(std::size_t i) {
    std::unique_lock<std::mutex> hold(lock_);
    // An error wins even when job i is done, and it stays for every later call.
    changed_.wait(hold, [&] { return done_[i] || error_; });
    if (error_) std::rethrow_exception(error_);
    // Each result is handed over once; taking i also moves the workers' window on to start at i +
    // 1.
    done_[i] = 0;
    taken_ = i + 1;
    hold.unlock();
    changed_.notify_all();
}

void THandBackInOrder::Work() {
    for (;;) {
        std::size_t i = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [&] {
                // With ahead_ 2 and taken_ 3, jobs 3 and 4 may start; job 5 waits for Take(3).
                return stopping_ || error_ || next_ >= done_.size() || next_ < taken_ + ahead_;
            });
            if (stopping_ || error_ || next_ >= done_.size()) return;
            i = next_++;
        }
        std::exception_ptr error;
        try {
            job_(i);
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            // Keeps the first error recorded, not the lowest job's as Run does.
            if (error && !error_) error_ = error;
            if (!error) done_[i] = 1;
        }
        // Workers and the taker wait on the same condition, so all are woken.
        changed_.notify_all();
    }
}

} // namespace psdkvx
