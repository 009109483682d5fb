#include "Crc32.h"

#include "image/Tuning.h"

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

std::uint32_t Step(const std::array<std::uint32_t, 256>& table, std::uint32_t c, std::uint8_t byte) {
    return table[(c ^ byte) & 0xFFu] ^ (c >> 8);
}

// Polynomials over GF(2) modulo the CRC's, bit-reflected like the register: x^0 is the top bit.
constexpr std::uint32_t kOne = 0x80000000u;

std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = kOne; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1u) ? (b >> 1) ^ kCrcPolynomial : b >> 1; // b times x
    }
    return product;
}

// x^(8 n): what feeding n zero bytes multiplies a register by.
std::uint32_t ZeroBytesFactor(std::size_t n) {
    std::uint32_t factor = kOne;
    std::uint32_t square = kOne >> 8; // x^8
    for (; n != 0; n >>= 1) {
        if (n & 1u) factor = MultiplyModP(factor, square);
        square = MultiplyModP(square, square);
    }
    return factor;
}

constexpr std::size_t kLanes = 4;

} // namespace

// One byte at a time through the table is bound by the latency of each lookup. Long inputs
// are cut into four lanes run side by side from a zero register, which the processor can
// overlap; the register is linear in its input, so the lanes' registers are joined by
// multiplying each by x^(8 x the bytes after it) and adding them up.
void TCrc32::Update(const std::uint8_t* data, std::size_t count) {
    const auto& table = CrcTable();
    std::uint32_t c = register_;
    if (count >= kCrcLaneBytes) {
        const std::size_t lane = count / kLanes;
        const std::uint8_t* d0 = data;
        const std::uint8_t* d1 = d0 + lane;
        const std::uint8_t* d2 = d1 + lane;
        const std::uint8_t* d3 = d2 + lane;
        std::uint32_t c1 = 0, c2 = 0, c3 = 0;
        for (std::size_t i = 0; i < lane; ++i) {
            c = Step(table, c, d0[i]);
            c1 = Step(table, c1, d1[i]);
            c2 = Step(table, c2, d2[i]);
            c3 = Step(table, c3, d3[i]);
        }
        const std::uint32_t shift = ZeroBytesFactor(lane);
        c = MultiplyModP(c, shift) ^ c1;
        c = MultiplyModP(c, shift) ^ c2;
        c = MultiplyModP(c, shift) ^ c3;
        data += kLanes * lane;
        count -= kLanes * lane;
    }
    for (std::size_t i = 0; i < count; ++i)
        c = Step(table, c, data[i]);
    register_ = c;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t count) {
    TCrc32 crc;
    crc.Update(data, count);
    return crc.Value();
}

} // namespace psdkvx
