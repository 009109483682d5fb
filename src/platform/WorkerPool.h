// Running jobs on several threads: the thread-count rule, jobs run in order with the caller's
// help, and results handed back in order to a caller that writes them one after the other.
// The save runs one job per PNG file (RunInOrder); a large PNG's split deflate runs one job
// per piece (THandBackInOrder).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace psdkvx {

// The threads to use when asked for `threads`: 0 means one per processor.
unsigned ThreadCount(unsigned threads);

// Runs job(0) .. job(count - 1) on up to `threads` threads (0: one per processor), this one
// included. Jobs are taken in order; once one fails no further job is started, the ones
// running finish, and the exception of the lowest failing job is rethrown. Since every job
// before a failing one was taken before it, that is the failure a run in order would meet.
void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job);

// The number of threads RunInOrder starts for count jobs when asked for `threads`, this one included.
unsigned WorkerCount(std::size_t count, unsigned threads);

// RunInOrder telling each job which worker runs it, 0 to WorkerCount(count, threads) - 1,
// so that the jobs of one worker can share scratch space.
void RunInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& job);

// RunInOrder asking stopRequested before each job is taken, in job order and one call at a
// time. Once it answers true no further job is started; the jobs running finish. Returns
// false when it stopped before every job was started.
bool RunInOrderUntil(std::size_t count, unsigned threads, const std::function<bool()>& stopRequested,
                     const std::function<void(std::size_t, unsigned)>& job);

// Runs job(0) .. job(count - 1) on `threads` threads of its own, each thread taking the next
// job as soon as it is free (jobs finish a little out of order, and a thread waiting for an
// earlier one to be taken would leave its core idle), while the caller takes the finished
// ones in order. At most `ahead` jobs are started beyond the last one taken, which bounds the
// memory their results hold. Each job keeps its result where the caller will find it.
class THandBackInOrder {
  public:
    // Starts the threads (fewer if the system has no more to give, but at least one).
    THandBackInOrder(std::size_t count, unsigned threads, std::size_t ahead,
                     std::function<void(std::size_t)> job);
    // Lets the running jobs finish and starts no other.
    ~THandBackInOrder();
    THandBackInOrder(const THandBackInOrder&) = delete;
    THandBackInOrder& operator=(const THandBackInOrder&) = delete;

    // Waits until job i has finished; jobs are taken in order. Rethrows a failed job's error.
    void Take(std::size_t i);

  private:
    void Work();

    const std::function<void(std::size_t)> job_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<char> done_;  // finished and not yet taken
    std::size_t next_ = 0;    // the next job to start
    std::size_t taken_ = 0;   // jobs taken so far
    const std::size_t ahead_; // jobs that may be started beyond those taken
    std::exception_ptr error_;
    bool stopping_ = false;
    std::vector<std::thread> workers_; // last: started once everything above exists
};

} // namespace psdkvx
