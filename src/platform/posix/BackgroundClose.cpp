#include "BackgroundClose.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace psdkvx {

namespace {

class TCloser {
  public:
    bool Started() const { return started_; }

    void Add(int fd) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            waiting_.push_back(fd);
        }
        wake_.notify_one();
    }

  private:
    void Run() {
        for (;;) {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait(hold, [this] { return !waiting_.empty(); });
            const int fd = waiting_.front();
            waiting_.pop_front();
            hold.unlock();
            ::close(fd);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<int> waiting_;
    bool started_ = [this] {
        try {
            std::thread(&TCloser::Run, this).detach();
            return true;
        } catch (...) {
            // No thread (or no memory for one): descriptors are closed at once instead.
            return false;
        }
    }();
};

} // namespace

void CloseInBackground(int fd) {
    // Never destroyed: the thread may still be waiting on it while the program ends.
    static TCloser* closer = new TCloser;
    if (closer->Started())
        closer->Add(fd);
    else
        ::close(fd);
}

} // namespace psdkvx
