// Jobs on several threads: taken in order, stopped on request or at a failure, results put in
// place and failures reported in job order whatever the timing, and threads that cannot start
// never ending the program.
#include "toolkit/WorkerPool.h"
#include "toolkit/InOrderCommits.h"
#include "toolkit/TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace psdkvx {
namespace {

unsigned ThreeProcessors() {
    return 3;
}
unsigned NoProcessorKnown() {
    return 0;
}

// The default thread count is the platform's count of processors once it gives one; threads
// asked for are taken as asked.
TEST(WorkerPool, TheDefaultThreadCountIsThePlatformsProcessorCount) {
    const unsigned everyProcessor = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(ThreadCount(0), everyProcessor) << "none given";
    SetProcessorCounter(ThreeProcessors);
    EXPECT_EQ(ThreadCount(0), 3u);
    EXPECT_EQ(ThreadCount(5), 5u);
    EXPECT_EQ(WorkerCount(100, 0), 3u);
    EXPECT_EQ(WorkerCount(2, 0), 2u);
    std::vector<std::atomic<int>> ran(3); // a fourth worker would throw
    EXPECT_TRUE(RunInOrderUntil(30, 0, {}, [&](std::size_t, unsigned worker) { ++ran.at(worker); }));
    EXPECT_EQ(ran[0] + ran[1] + ran[2], 30);
    SetProcessorCounter(NoProcessorKnown);
    EXPECT_EQ(ThreadCount(0), 1u) << "at least one";
    SetProcessorCounter(nullptr);
    EXPECT_EQ(ThreadCount(0), everyProcessor);
}

TEST(WorkerPool, StopIsAskedInJobOrderAndEndsTheRun) {
    for (unsigned threads : {1u, 4u}) {
        for (std::size_t allowed : {std::size_t{0}, std::size_t{5}, std::size_t{40}}) {
            std::size_t asked = 0;                  // asked one call at a time
            std::vector<std::atomic<int>> runs(40); // how often each job ran
            const bool finished = RunInOrderUntil(
                runs.size(), threads, [&] { return asked++ >= allowed; },
                [&](std::size_t i, unsigned) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    ++runs[i];
                });
            EXPECT_EQ(finished, allowed >= runs.size()) << threads << "/" << allowed;
            for (std::size_t i = 0; i < runs.size(); ++i)
                EXPECT_EQ(runs[i].load(), i < allowed ? 1 : 0) << threads << "/" << allowed << " job " << i;
            EXPECT_EQ(asked, std::min(allowed + 1, runs.size())) << "no question after the first yes";
        }
    }
}

std::string TextOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Jobs 1 and 3 fail, job 3 at once and job 1 only once job 3 has (or after a while, should
// job 3 not run meanwhile): the failure reported is job 1's, as a run in order would meet it.
class TTwoFailures {
  public:
    void Run(std::size_t i) {
        if (i == 3) {
            thirdFailed_ = true;
            throw std::runtime_error("job 3");
        }
        if (i == 1) {
            for (int wait = 0; wait < 200 && !thirdFailed_; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            throw std::runtime_error("job 1");
        }
    }

  private:
    std::atomic<bool> thirdFailed_{false};
};

TEST(WorkerPool, TheFirstFailureInJobOrderIsReportedWhateverFailsFirst) {
    {
        TTwoFailures jobs;
        std::atomic<bool> firstRan{false};
        try {
            RunInOrderUntil(8, 4, {}, [&](std::size_t i, unsigned) {
                if (i == 0) firstRan = true;
                jobs.Run(i);
            });
            ADD_FAILURE() << "no failure reported";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 1");
        }
        EXPECT_TRUE(firstRan);
    }
    {
        TTwoFailures jobs;
        THandBackInOrder run(8, 4, 4, [&](std::size_t i) { jobs.Run(i); });
        EXPECT_NO_THROW(run.Take(0));
        try {
            run.Take(1);
            ADD_FAILURE() << "job 1's failure not handed back";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 1");
        }
        // Job 5 is never started (job 1 was not taken, so it is too far ahead): asking for it
        // gives the first failure in job order instead of waiting forever.
        try {
            run.Take(5);
            ADD_FAILURE() << "a job that never ran was handed back";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 1");
        }
    }
}

// Results put in place in job order whatever order the jobs end in: a failure stops the
// order there and is the one reported, even when a later job failed first.
TEST(InOrderCommits, TheFirstFailureInJobOrderStopsTheOrderThere) {
    std::vector<std::size_t> committed;
    TInOrderCommits<std::size_t> commits(6, [&](std::size_t i, std::size_t& result) {
        EXPECT_EQ(result, i * 10);
        committed.push_back(i);
    });
    commits.Finished(2, 20);
    commits.Failed(4, std::make_exception_ptr(std::runtime_error("job 4")));
    EXPECT_TRUE(commits.AnyFailed());
    commits.Finished(1, 10);
    EXPECT_TRUE(committed.empty()) << "job 0 has not ended yet";
    commits.Finished(0, 0);
    EXPECT_EQ(committed, (std::vector<std::size_t>{0, 1, 2}));
    commits.Failed(3, std::make_exception_ptr(std::runtime_error("job 3")));
    commits.Finished(5, 50);
    EXPECT_EQ(committed, (std::vector<std::size_t>{0, 1, 2})) << "nothing after a failure is put in place";
    try {
        commits.RethrowFirstFailure();
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "job 3");
    }
}

// Switches the injected thread-start fault off however the test ends.
struct TNoStartFaultAfterwards {
    ~TNoStartFaultAfterwards() { SetThreadStartFaultAfter(std::nullopt, nullptr); }
};

// A thread that cannot start (no threads or no memory left) leaves its jobs to the threads
// that did; a pool of its own threads of which none starts passes the error on.
TEST(WorkerPool, ThreadsThatCannotStartLeaveTheirJobsToTheOthers) {
    const TNoStartFaultAfterwards restore;
    const std::exception_ptr errors[] = {
        std::make_exception_ptr(std::bad_alloc()),
        std::make_exception_ptr(
            std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
    };
    for (const std::exception_ptr& error : errors) {
        SCOPED_TRACE(TextOf(error));
        for (unsigned starts : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(starts) + " threads start");
            SetThreadStartFaultAfter(starts, error);
            std::vector<std::atomic<int>> runs(20);
            EXPECT_TRUE(RunInOrderUntil(runs.size(), 4, {}, [&](std::size_t i, unsigned worker) {
                EXPECT_LT(worker, 4u);
                ++runs[i];
            }));
            for (std::size_t i = 0; i < runs.size(); ++i)
                EXPECT_EQ(runs[i].load(), 1) << "job " << i;
        }

        SetThreadStartFaultAfter(1, error);
        std::vector<std::atomic<int>> runs(20);
        {
            THandBackInOrder run(runs.size(), 3, 5, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < runs.size(); ++i) {
                EXPECT_NO_THROW(run.Take(i));
                EXPECT_EQ(runs[i].load(), 1) << "job " << i;
            }
        }

        SetThreadStartFaultAfter(0, error);
        try {
            THandBackInOrder run(runs.size(), 3, 5, [](std::size_t) {});
            ADD_FAILURE() << "a pool without threads was made";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), TextOf(error));
        }
    }
}

} // namespace
} // namespace psdkvx
