// The CRC-32 that PNG chunks carry (reflected polynomial EDB88320, preset and final
// inversion), computed with our own table rather than zlib's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

class TCrc32 {
  public:
    void Update(const std::uint8_t* data, std::size_t count);
    std::uint32_t Value() const { return ~register_; }

  private:
    std::uint32_t register_ = 0xFFFFFFFFu;
};

// The CRC-32 of count bytes in one call.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t count);

} // namespace psdkvx
