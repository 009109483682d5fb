// Results of jobs that finish in any order, put in place strictly in job order. Whichever
// thread finishes the job the order waits for puts it in place, then every later one already
// finished, so no thread ever waits for another. Once a job fails (or putting one in place
// fails), nothing after it in job order is put in place: later results are dropped, and their
// destructors undo them (a temporary file removes itself).
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace psdkvx {

template <class TResult> class TInOrderCommits {
  public:
    // commit(i, result) puts job i's result in place; its calls come in job order and never
    // overlap. What it throws counts as job i's failure.
    TInOrderCommits(std::size_t count, std::function<void(std::size_t, TResult&)> commit)
        : commit_(std::move(commit)), finished_(count), errors_(count) {}

    // Job i finished with this result, or failed with this error. Each job says so once.
    void Finished(std::size_t i, TResult result) { Settle(i, std::move(result), nullptr); }
    void Failed(std::size_t i, std::exception_ptr error) { Settle(i, std::nullopt, std::move(error)); }

    // Whether any job failed so far, in job order or not: no further job need be started,
    // since nothing after the failure will be put in place.
    bool AnyFailed() const { return anyFailed_.load(); }

    // Rethrows the error of the first failure in job order, if the order has reached one.
    // Once every started job has said how it ended, that is the failure a run in order meets.
    void RethrowFirstFailure() {
        const std::lock_guard<std::mutex> hold(lock_);
        if (firstError_) std::rethrow_exception(firstError_);
    }

  private:
    void Settle(std::size_t i, std::optional<TResult> result, std::exception_ptr error) {
        std::unique_lock<std::mutex> hold(lock_);
        if (error) {
            errors_[i] = std::move(error);
            anyFailed_.store(true);
        } else {
            finished_[i] = std::move(result);
        }
        if (committing_) return; // the thread putting results in place takes this one too
        committing_ = true;
        while (next_ < finished_.size() && (finished_[next_] || errors_[next_])) {
            const std::size_t k = next_++;
            if (errors_[k]) {
                if (!firstError_) firstError_ = errors_[k];
                continue;
            }
            std::optional<TResult> item = std::move(finished_[k]);
            finished_[k].reset();
            const bool drop = static_cast<bool>(firstError_);
            hold.unlock(); // the work of putting in place or dropping is done outside the lock
            std::exception_ptr commitError;
            try {
                if (!drop) commit_(k, *item);
            } catch (...) {
                commitError = std::current_exception();
            }
            item.reset();
            hold.lock();
            if (commitError) {
                if (!firstError_) firstError_ = commitError;
                anyFailed_.store(true);
            }
        }
        committing_ = false;
    }

    const std::function<void(std::size_t, TResult&)> commit_;
    std::mutex lock_;
    std::vector<std::optional<TResult>> finished_; // finished, waiting for their turn
    std::vector<std::exception_ptr> errors_;       // failed, waiting for their turn
    std::size_t next_ = 0;                         // the next job in order to put in place
    bool committing_ = false;                      // a thread is putting results in place
    std::exception_ptr firstError_;                // the first failure in job order
    std::atomic<bool> anyFailed_{false};
};

} // namespace psdkvx
