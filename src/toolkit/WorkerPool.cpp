#include "WorkerPool.h"

#include "TestHooks.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace psdkvx {

namespace {

// Thread starts that may still succeed before the injected fault; negative: no fault.
std::atomic<long long> startBudget{-1};
std::mutex faultLock;
std::exception_ptr faultError; // what a failing start throws

void ThrowInjectedStartFault() {
    if (startBudget.load() < 0) return;
    const std::lock_guard<std::mutex> hold(faultLock);
    const long long budget = startBudget.load();
    if (budget > 0) startBudget.store(budget - 1);
    if (budget == 0) std::rethrow_exception(faultError);
}

// Starts a thread running f at the end of threads. Throws when it cannot, leaving threads as
// they were: no thread is started whose std::thread could be lost.
template <class TFunction> void StartThread(std::vector<std::thread>& threads, TFunction&& f) {
    ThrowInjectedStartFault();
    threads.emplace_back(std::forward<TFunction>(f));
}

// Joins the threads however the scope is left: destroying a thread that still runs would end
// the program.
class TJoinAtExit {
  public:
    explicit TJoinAtExit(std::vector<std::thread>& threads) : threads_(threads) {}
    ~TJoinAtExit() {
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
    }
    TJoinAtExit(const TJoinAtExit&) = delete;
    TJoinAtExit& operator=(const TJoinAtExit&) = delete;

  private:
    std::vector<std::thread>& threads_;
};

} // namespace

namespace {

std::atomic<unsigned (*)()> processorCounter{nullptr};

} // namespace

void SetProcessorCounter(unsigned (*counter)()) {
    processorCounter.store(counter);
}

unsigned ThreadCount(unsigned threads) {
    if (threads != 0) return threads;
    // Asked each time: the processors a process may use can change while it runs.
    const auto counter = processorCounter.load();
    return std::max(1u, counter != nullptr ? counter() : std::thread::hardware_concurrency());
}

unsigned WorkerCount(std::size_t count, unsigned threads) {
    threads = ThreadCount(threads);
    return static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)));
}

bool RunInOrderUntil(std::size_t count, unsigned threads, const std::function<bool()>& stopRequested,
                     const std::function<void(std::size_t, unsigned)>& job) {
    if (count == 0) return true;
    threads = WorkerCount(count, threads);

    // One lock hands out jobs and records failures, so that no job is taken once a failure
    // is recorded, and stopRequested's answers come in job order.
    std::mutex lock;
    std::size_t next = 0;
    bool stopped = false;
    std::size_t firstFailed = count;
    std::exception_ptr firstError;

    auto fail = [&](std::size_t i, std::exception_ptr error) { // under the lock
        if (i < firstFailed) {
            firstFailed = i;
            firstError = std::move(error);
        }
    };

    // The next job, or count when there is none to start.
    auto take = [&]() -> std::size_t {
        const std::lock_guard<std::mutex> hold(lock);
        if (stopped || firstFailed < count || next >= count) return count;
        if (stopRequested) {
            try {
                stopped = stopRequested();
            } catch (...) {
                fail(next, std::current_exception());
                return count;
            }
            if (stopped) return count;
        }
        return next++;
    };

    auto work = [&](unsigned worker) {
        for (;;) {
            const std::size_t i = take();
            if (i >= count) return;
            try {
                job(i, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                fail(i, std::current_exception());
            }
        }
    };

    std::vector<std::thread> helpers;
    {
        const TJoinAtExit joinHelpers(helpers);
        for (unsigned t = 1; t < threads; ++t) {
            try {
                StartThread(helpers, [&work, t] { work(t); });
            } catch (...) {
                break; // fewer threads: the ones that started, and this one, do the work
            }
        }
        work(0);
    }
    if (firstError) std::rethrow_exception(firstError);
    return !stopped;
}

THandBackInOrder::THandBackInOrder(std::size_t count, unsigned threads, std::size_t ahead,
                                   std::function<void(std::size_t)> job)
    : job_(std::move(job)), done_(count, 0), errors_(count), firstFailed_(count), ahead_(ahead) {
    for (unsigned t = 0; t < threads; ++t) {
        try {
            StartThread(workers_, [this] { Work(); });
        } catch (...) {
            if (workers_.empty()) throw; // nothing started, so nothing is left running
            break;                       // the threads that did start do all the jobs
        }
    }
}

THandBackInOrder::~THandBackInOrder() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void THandBackInOrder::Take(std::size_t i) {
    std::unique_lock<std::mutex> hold(lock_);
    // A job at or beyond next_ after a failure is never started: no thread takes one then.
    changed_.wait(hold, [&] {
        return done_[i] || errors_[i] || (i >= next_ && firstFailed_ < done_.size() && running_ == 0);
    });
    if (errors_[i]) std::rethrow_exception(errors_[i]);
    if (!done_[i]) std::rethrow_exception(errors_[firstFailed_]);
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
            const auto failed = [&] { return firstFailed_ < done_.size(); };
            changed_.wait(hold, [&] {
                return stopping_ || failed() || next_ >= done_.size() || next_ < taken_ + ahead_;
            });
            if (stopping_ || failed() || next_ >= done_.size()) return;
            i = next_++;
            ++running_;
        }
        std::exception_ptr error;
        try {
            job_(i);
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            --running_;
            if (error) {
                errors_[i] = std::move(error);
                firstFailed_ = std::min(firstFailed_, i);
            } else {
                done_[i] = 1;
            }
        }
        changed_.notify_all();
    }
}

void SetThreadStartFaultAfter(std::optional<unsigned> starts, std::exception_ptr error) {
    const std::lock_guard<std::mutex> hold(faultLock);
    faultError = std::move(error);
    startBudget.store(starts ? static_cast<long long>(*starts) : -1);
}

} // namespace psdkvx
