// Running independent jobs on every core, in order.
#pragma once

#include <cstddef>
#include <functional>

namespace psdkvx {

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
                     const std::function<void(std::size_t)>& job);

} // namespace psdkvx
