// A checksum that tells bytes apart from other bytes: XXH3 with 128 bits, from the xxHash
// library, fast enough to run over a whole document's pixel data without being noticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace psdkvx {

struct TContentHashValue {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const TContentHashValue&) const = default;
};

// Bytes given a piece at a time; the value is that of all of them one after the other.
class TContentHash {
  public:
    TContentHash();
    ~TContentHash();
    TContentHash(const TContentHash&) = delete;
    TContentHash& operator=(const TContentHash&) = delete;

    void Update(const std::uint8_t* data, std::size_t count);
    TContentHashValue Value() const;

  private:
    struct TState;
    std::unique_ptr<TState> state_;
};

} // namespace psdkvx
