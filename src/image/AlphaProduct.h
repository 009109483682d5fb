// The one way alpha is multiplied: alpha' = round(alpha * factor / 255), halves rounded up, in
// integers. Masks, clip bases, fill opacity, group opacity and mask density all take it, each
// step rounded on its own, so that an export's alpha is exactly what the rule says.
#pragma once

#include <cstdint>

namespace psdkvx {

inline constexpr std::uint8_t MultiplyAlpha(std::uint8_t alpha, std::uint8_t factor) {
    // round(a * f / 255) without a division: exact for every product of two bytes (the tests
    // compare all 65536 pairs with the rounded quotient).
    const unsigned t = unsigned{alpha} * factor + 128u;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// A mask value at a density below 255: m' = 255 - round((255 - m) * density / 255), so that a
// density of 0 leaves nothing of the mask (255 throughout) and 255 the mask as it is.
inline constexpr std::uint8_t MaskAtDensity(std::uint8_t mask, std::uint8_t density) {
    return static_cast<std::uint8_t>(255u - MultiplyAlpha(static_cast<std::uint8_t>(255u - mask), density));
}

} // namespace psdkvx
