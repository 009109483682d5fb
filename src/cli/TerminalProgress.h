// A progress line on a terminal while a document takes a while: which file, how many of its
// PNG files are written and how fast, redrawn in place and cleared when the file is done.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace psdkvx {

class TTerminalProgress {
  public:
    // Draws on standard error only when `wanted` and it is a terminal; otherwise every call
    // does nothing.
    explicit TTerminalProgress(bool wanted);
    ~TTerminalProgress();
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;

    // A new file: its clock starts; the line appears once the file has taken about a second.
    void BeginFile(const std::string& name);
    // The number of PNG files the save will write (or, checking, compare: "checked" instead of
    // "written"); the rate is measured from here.
    void BeginWriting(std::size_t total, bool checking = false);
    // One PNG file complete (or checked); from any thread.
    void PngWritten(std::uint64_t bytes);
    // While not shown nothing is drawn and the line is cleared, so that other output (the
    // overwrite question, messages, the summary) starts on a clean line.
    void Show(bool shown);

  private:
    void Run();
    void Draw(std::unique_lock<std::mutex>& lock);
    void Clear(std::unique_lock<std::mutex>& lock);
    void Put(const std::string& text);
    std::string Line(std::chrono::steady_clock::time_point now) const;

    bool enabled_;
    std::chrono::milliseconds delay_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool shown_ = false;
    std::string name_;
    std::chrono::steady_clock::time_point fileStart_{}, writeStart_{}, lastDraw_{};
    bool writing_ = false;
    bool checking_ = false;
    std::size_t total_ = 0, written_ = 0;
    std::uint64_t bytes_ = 0;
    std::size_t drawnLength_ = 0; // characters on the line now; 0: nothing drawn
    std::thread ticker_;
};

// A scope in which the progress line may be drawn; cleared when the scope ends, also by an
// exception, before anything reports it.
class TProgressShown {
  public:
    explicit TProgressShown(TTerminalProgress& progress) : progress_(progress) { progress_.Show(true); }
    ~TProgressShown() { progress_.Show(false); }
    TProgressShown(const TProgressShown&) = delete;
    TProgressShown& operator=(const TProgressShown&) = delete;

  private:
    TTerminalProgress& progress_;
};

// "12.3 MB/s", "850 kB/s", "17 B/s".
std::string FormatRate(double bytesPerSecond);

} // namespace psdkvx
