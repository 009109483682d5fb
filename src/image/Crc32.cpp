#include "Crc32.h"

#include <array>

namespace psdkvx {

namespace {

constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u; // the PNG standard's polynomial, bit-reflected

// Built on first use; a function-local static is initialised exactly once even when
// several threads encode at the same time.
const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

void TCrc32::Update(const std::uint8_t* data, std::size_t count) {
    const auto& table = CrcTable();
    std::uint32_t c = register_;
    for (std::size_t i = 0; i < count; ++i)
        c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    register_ = c;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t count) {
    TCrc32 crc;
    crc.Update(data, count);
    return crc.Value();
}

} // namespace psdkvx
