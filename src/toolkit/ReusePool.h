// Objects handed from one job to the next instead of made afresh: buffers and compressor
// states keep their memory, and fresh memory costs a page fault per 4 KiB.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace psdkvx {

template <typename T> class TReusePool {
  public:
    // One given back earlier, or a new one. Safe from several threads at once.
    std::unique_ptr<T> Take() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!free_.empty()) {
                auto item = std::move(free_.back());
                free_.pop_back();
                return item;
            }
        }
        return std::make_unique<T>();
    }
    void Give(std::unique_ptr<T> item) {
        const std::lock_guard<std::mutex> hold(lock_);
        free_.push_back(std::move(item));
    }

  private:
    std::mutex lock_;
    std::vector<std::unique_ptr<T>> free_;
};

} // namespace psdkvx
