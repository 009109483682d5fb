// The one reader over a PSD file's bytes: every read is bounds-checked, so data that ends
// early is a single error path (TReadPastEnd) instead of a check after each read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace psdkvx {

// The 16-bit big-endian number at bytes.
inline std::uint16_t BigEndianWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// A read or skip asked for more bytes than remain.
class TReadPastEnd : public std::out_of_range {
  public:
    TReadPastEnd() : std::out_of_range("read past the end of the data") {}
};

class TByteReader {
  public:
    explicit TByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint8_t u8() { return Take(1)[0]; }
    std::uint16_t u16be() {
        const auto b = Take(2);
        return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    }
    std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
    std::uint32_t u32be() {
        const auto b = Take(4);
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    }
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }

    // The next n bytes, consumed.
    std::span<const std::uint8_t> bytes(std::size_t n) { return Take(n); }
    // The next n bytes, not consumed.
    std::span<const std::uint8_t> peek(std::size_t n) const {
        if (n > remaining()) throw TReadPastEnd();
        return data_.subspan(position_, n);
    }
    void skip(std::size_t n) { Take(n); }

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return data_.size() - position_; }

  private:
    std::span<const std::uint8_t> Take(std::size_t n) {
        const auto taken = peek(n);
        position_ += n;
        return taken;
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

} // namespace psdkvx
