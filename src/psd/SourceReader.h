// The one bounds-checked reader of a document's structure: reads a byte source front to back,
// fetching the bytes a window at a time, so a file's structure is walked without holding it
// and data that ends early is a single error path (TReadPastEnd) instead of a check after
// each read. Channel data is read by range through the byte source (see ChannelData.h).
#pragma once

#include "ByteSource.h"
#include "psd/Tuning.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace psdkvx {

// The 16-bit big-endian number at bytes.
inline std::uint16_t BigEndianWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}
// The 32-bit big-endian number at bytes.
inline std::uint32_t BigEndianLong(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// A read or skip asked for more bytes than remain.
class TReadPastEnd : public std::out_of_range {
  public:
    TReadPastEnd() : std::out_of_range("read past the end of the data") {}
};

class TSourceReader {
  public:
    explicit TSourceReader(const TByteSource& source) : source_(source) {}

    std::uint8_t u8() { return Take(1)[0]; }
    std::uint16_t u16be() { return BigEndianWord(Take(2).data()); }
    std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
    std::uint32_t u32be() { return BigEndianLong(Take(4).data()); }
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
    std::uint64_t u64be() {
        const auto bytes = Take(8);
        return (std::uint64_t{BigEndianLong(bytes.data())} << 32) | BigEndianLong(bytes.data() + 4);
    }
    // A length that the large-document format (PSB) stores in 8 bytes and a PSD in 4.
    std::uint64_t length(bool wide) { return wide ? u64be() : u32be(); }

    // The next n bytes, consumed; valid until the next read.
    std::span<const std::uint8_t> bytes(std::size_t n) { return Take(n); }
    // The next n bytes, not consumed; valid until the next read.
    std::span<const std::uint8_t> peek(std::size_t n) { return Window(n); }
    void skip(std::uint64_t n) {
        if (n > remaining()) throw TReadPastEnd();
        position_ += n;
    }

    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return source_.Size() - position_; }

  private:
    std::span<const std::uint8_t> Take(std::size_t n) {
        const auto taken = Window(n);
        position_ += n;
        return taken;
    }

    std::span<const std::uint8_t> Window(std::size_t n) {
        if (n > remaining()) throw TReadPastEnd();
        if (position_ < windowStart_ || position_ + n > windowStart_ + window_.size()) {
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(remaining(), std::max(n, kStructureWindowBytes)));
            window_ = source_.View(position_, count, buffer_);
            windowStart_ = position_;
        }
        return window_.subspan(static_cast<std::size_t>(position_ - windowStart_), n);
    }

    const TByteSource& source_;
    TReadBuffer buffer_;
    std::span<const std::uint8_t> window_;
    std::uint64_t windowStart_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace psdkvx
