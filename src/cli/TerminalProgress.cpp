/*
 * Keeps one status line on standard error up to date from a background thread. The exporting
 * threads only change counters under lock_ and wake that thread, which decides in Run whether a
 * drawing is due. Show opens and closes the time in which it may draw, and BeginFile and then
 * BeginWriting set the clocks that the delay and the rate are measured from. When the line is not
 * enabled no thread is started and the public calls return at once.
 */
#include "TerminalProgress.h"

#include "platform/Console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace psdkvx {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDefaultDelay{1000};
constexpr std::chrono::milliseconds kRedraw{250}; // while nothing changes
constexpr std::chrono::milliseconds kMinGap{50};  // between two drawings at most
constexpr std::size_t kDefaultWidth = 80;

// The delay before the line appears; tests shorten it so as not to need slow documents.
std::chrono::milliseconds Delay() {
    const char* text = std::getenv("PSDKVX_PROGRESS_DELAY_MS");
    if (text == nullptr || *text == '\0') return kDefaultDelay;
    char* end = nullptr;
    // strtol reports overflow through errno and does not reset it on success, so an older error
    // would otherwise be taken for one here.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be a number from 0 to 3600000; "12x" or "-1" gives the default, while 0
    // shows the line without delay.
    if (errno != 0 || *end != '\0' || value < 0 || value > 3600000) return kDefaultDelay;
    return std::chrono::milliseconds(value);
}

std::size_t TerminalWidth() {
    const std::size_t columns = TerminalColumns(TStandardStream::Error);
    return columns > 0 ? columns : kDefaultWidth;
}

// At most `limit` bytes, never ending inside a UTF-8 character.
std::string Cut(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // text[end] is the first byte cut off. If it continues a character, the cut moves back to that
    // character's first byte: a two-byte character with a limit of 1 is dropped whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

} // namespace

std::string FormatRate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond < 1000)
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    else if (bytesPerSecond < 1e6)
        std::snprintf(text, sizeof text, "%.0f kB/s", bytesPerSecond / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
    return text;
}

TTerminalProgress::TTerminalProgress(bool wanted)
    : enabled_(wanted && IsTerminal(TStandardStream::Error)), delay_(Delay()) {
    // Started last, once the members that Run uses are constructed.
    if (enabled_) ticker_ = std::thread([this] { Run(); });
}

TTerminalProgress::~TTerminalProgress() {
    if (!enabled_) return;
    {
        // quit_ is set under the lock so that Run cannot miss it between its test and its wait.
        // The lock must be released before the join, since Run needs it to return from waiting.
        std::unique_lock<std::mutex> lock(lock_);
        quit_ = true;
        Clear(lock);
    }
    wake_.notify_all();
    ticker_.join();
}

void TTerminalProgress::BeginFile(const std::string& name) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> hold(lock_);
    name_ = name;
    fileStart_ = Clock::now();
    writing_ = false;
    total_ = written_ = 0;
    bytes_ = 0;
}

void TTerminalProgress::BeginWriting(std::size_t total, bool checking) {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        writing_ = true;
        checking_ = checking;
        total_ = total;
        written_ = 0;
        bytes_ = 0;
        writeStart_ = Clock::now();
    }
    wake_.notify_all();
}

void TTerminalProgress::PngWritten(std::uint64_t bytes) {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++written_;
        bytes_ += bytes;
    }
    wake_.notify_all();
}

void TTerminalProgress::Show(bool shown) {
    if (!enabled_) return;
    {
        std::unique_lock<std::mutex> lock(lock_);
        shown_ = shown;
        // Cleared by the calling thread before the lock is released, so no drawing can slip in
        // between this and the caller's own output.
        if (!shown) Clear(lock);
    }
    wake_.notify_all();
}

// Holds the lock except while waiting. Each wake-up goes back to the top and decides anew, so a
// spurious one does no harm.
void TTerminalProgress::Run() {
    std::unique_lock<std::mutex> lock(lock_);
    while (!quit_) {
        if (!shown_) {
            wake_.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        // The later of the two limits counts: with a file begun at 0 ms, a delay of 1000 and a
        // last drawing at 980, the next is due at 1030.
        const auto due = std::max(fileStart_ + delay_, lastDraw_ + kMinGap);
        if (now < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        Draw(lock);
        lastDraw_ = now;
        wake_.wait_for(lock, kRedraw);
    }
}

std::string TTerminalProgress::Line(Clock::time_point now) const {
    if (!writing_) return name_ + ": reading";
    // The rate is the average since BeginWriting, and 0 while no time has passed, which avoids a
    // division by zero.
    const double seconds = std::chrono::duration<double>(now - writeStart_).count();
    const double rate = seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
    return name_ + ": " + std::to_string(written_) + " of " + std::to_string(total_) +
           (checking_ ? " PNG files checked, " : " PNG files written, ") + FormatRate(rate);
}

void TTerminalProgress::Draw(std::unique_lock<std::mutex>&) {
    // One column short of the width: a full line would wrap on some terminals.
    const std::string line = Cut(Line(Clock::now()), std::max<std::size_t>(TerminalWidth(), 2) - 1);
    std::string text(1, '\r');
    text += line;
    // Spaces cover what is left of a longer line: 30 bytes drawn over 40 get 10 spaces.
    if (line.size() < drawnLength_) text.append(drawnLength_ - line.size(), ' ');
    Put(text);
    drawnLength_ = std::max(line.size(), drawnLength_);
}

void TTerminalProgress::Clear(std::unique_lock<std::mutex>&) {
    if (drawnLength_ == 0) return;
    // One carriage return on each side of the spaces: the first goes to the line's start, the last
    // returns there for the next output.
    std::string blank(drawnLength_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    Put(blank);
    drawnLength_ = 0;
}

void TTerminalProgress::Put(const std::string& text) {
    // A terminal that takes no more is no reason to stop the export.
    WriteText(TStandardStream::Error, text);
}

} // namespace psdkvx
