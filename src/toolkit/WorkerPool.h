// Running jobs on several threads: the thread-count rule, jobs run in order with the caller's
// help, and results handed back in order to a caller that writes them one after the other.
// The save runs one job per PNG file and the load one per band of rows (RunInOrderUntil); a
// large PNG's split deflate runs one job per piece (THandBackInOrder).
//
// A thread that cannot be started (the system has no more threads, or no memory, to give)
// leaves its share of the work to the threads that did start; only when none could start is
// the error passed on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace psdkvx {

// The threads to use when asked for `threads`: 0 means one per processor the process may run on.
unsigned ThreadCount(unsigned threads);

// Where ThreadCount learns how many processors the process may run on: the toolkit makes no
// system call, so the platform gives its count when a program starts. Until then (and with
// nullptr) it is std::thread::hardware_concurrency(), every processor the system has.
void SetProcessorCounter(unsigned (*counter)());

// The most threads RunInOrderUntil runs count jobs on when asked for `threads`, this one included.
unsigned WorkerCount(std::size_t count, unsigned threads);

// Runs job(i, worker) for i = 0 .. count - 1 on up to WorkerCount(count, threads) threads
// (`threads` 0: one per processor), this one included; `worker`, 0 to WorkerCount - 1, says
// which thread runs the job, so that the jobs of one thread can share scratch space.
//
// Jobs are taken in order. stopRequested, unless empty, is asked before each job is taken, in
// job order and one call at a time. Once it answers true, or once a job has ended in an
// exception, no further job is taken; jobs that other threads took before that moment run to
// their end. Then the exception of the lowest failing job is rethrown (an exception of
// stopRequested counts as one of the job it was asked for): every job before it was taken and
// ran, so that is the failure a run in order would meet. Returns false when stopRequested
// stopped it before every job was taken.
bool RunInOrderUntil(std::size_t count, unsigned threads, const std::function<bool()>& stopRequested,
                     const std::function<void(std::size_t, unsigned)>& job);

// Runs job(0) .. job(count - 1) on `threads` threads of its own, each thread taking the next
// job as soon as it is free (jobs finish a little out of order, and a thread waiting for an
// earlier one to be taken would leave its core idle), while the caller takes the finished
// ones in order. At most `ahead` jobs are started beyond the last one taken, which bounds the
// memory their results hold. Each job keeps its result where the caller will find it.
class THandBackInOrder {
  public:
    // Starts the threads, fewer if the system cannot start them all; when not even one
    // starts, throws what starting it threw.
    THandBackInOrder(std::size_t count, unsigned threads, std::size_t ahead,
                     std::function<void(std::size_t)> job);
    // Lets the running jobs finish and starts no other.
    ~THandBackInOrder();
    THandBackInOrder(const THandBackInOrder&) = delete;
    THandBackInOrder& operator=(const THandBackInOrder&) = delete;

    // Waits until job i has ended; jobs are taken in order, 0 first. Once a job fails no
    // further job is started, but every job started before runs to its end. So the jobs
    // before the first failing one in job order are all handed back, and taking that one
    // rethrows its error, whichever job failed first in time. (Taking a job that was never
    // started rethrows the first failure in job order, once the running jobs have ended.)
    void Take(std::size_t i);

  private:
    void Work();

    const std::function<void(std::size_t)> job_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<char> done_;                 // finished and not yet taken
    std::vector<std::exception_ptr> errors_; // the failed jobs' exceptions
    std::size_t firstFailed_;                // the lowest failed job, or count when none failed
    std::size_t next_ = 0;                   // the next job to start
    std::size_t running_ = 0;                // jobs started that have not ended
    std::size_t taken_ = 0;                  // jobs taken so far
    const std::size_t ahead_;                // jobs that may be started beyond those taken
    bool stopping_ = false;
    std::vector<std::thread> workers_; // last: started once everything above exists
};

} // namespace psdkvx
