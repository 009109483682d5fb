// A named pipe for tests of code that must refuse one at once. Opening a pipe for reading waits
// for a writer; code that does so would hang its test for ever. So the pipe comes with a guard:
// should a reader still be waiting long after the test began (a bound no working program comes
// near), the guard opens the writing end, the reader goes on, and the test fails instead of
// hanging. A program that works never meets the bound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace psdkvx::test {

class TNamedPipe {
  public:
    static constexpr std::chrono::seconds kReaderBound{60};

    explicit TNamedPipe(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + path_);
        guard_ = std::thread([this] { Guard(); });
    }
    ~TNamedPipe() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        guard_.join();
        ::unlink(path_.c_str());
    }
    TNamedPipe(const TNamedPipe&) = delete;
    TNamedPipe& operator=(const TNamedPipe&) = delete;

    const std::string& Path() const { return path_; }
    // True when a reader was still waiting at the bound and had to be freed.
    bool ReaderWaited() const { return readerWaited_.load(); }

  private:
    void Guard() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, kReaderBound, [this] { return done_; })) return;
        // A writer opened without blocking succeeds only while some reader has the pipe open.
        while (!done_) {
            const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
                readerWaited_ = true;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> readerWaited_{false};
    std::thread guard_;
};

} // namespace psdkvx::test
