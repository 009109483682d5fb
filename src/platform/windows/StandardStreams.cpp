#include "StandardStreams.h"

#include "platform/Console.h"

#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

namespace psdkvx::windows {

namespace {

// Where a UTF-8 text ends in a character whose last bytes are still to come, the length of the
// text before it; otherwise the whole length.
std::size_t CompleteLength(const std::string& text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

class TTextStreamBuffer : public std::streambuf {
  public:
    explicit TTextStreamBuffer(TStandardStream stream) : stream_(stream) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        const bool line = std::memchr(text, '\n', static_cast<std::size_t>(count)) != nullptr;
        if ((line || pending_.size() >= kMostPending) && !WritePending()) return 0;
        return count;
    }

    int sync() override { return WritePending() ? 0 : -1; }

  private:
    // A character cut between two writes is kept back whole: a console would show its halves
    // as two wrong characters.
    bool WritePending() {
        const std::size_t complete = CompleteLength(pending_);
        if (complete == 0) return true;
        const bool written = WriteText(stream_, std::string_view(pending_).substr(0, complete));
        pending_.erase(0, complete);
        return written;
    }

    static constexpr std::size_t kMostPending = 4096;
    TStandardStream stream_;
    std::string pending_;
};

} // namespace

void SendStandardStreamsThroughWriteText() {
    // Never destroyed: the streams are flushed at exit after every static object may be gone.
    static auto* output = new TTextStreamBuffer(TStandardStream::Output);
    static auto* error = new TTextStreamBuffer(TStandardStream::Error);
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(output);
    std::cerr.rdbuf(error);
}

} // namespace psdkvx::windows
