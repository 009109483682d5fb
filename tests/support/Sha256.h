// SHA-256 of a byte string, as lowercase hex; for comparing decoded samples with published hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace psdkvx::test {

class TSha256 {
  public:
    TSha256();
    void Update(const std::uint8_t* data, std::size_t size);
    std::string HexDigest(); // ends the hash

  private:
    void Block(const std::uint8_t* block);
    std::uint32_t state_[8];
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    std::uint64_t total_ = 0;
};

std::string Sha256Hex(const std::uint8_t* data, std::size_t size);

} // namespace psdkvx::test
