// PackBits rows of arbitrary packed bytes and widths: the row buffer is exactly the
// width, so any write past it or read past the input is caught by the sanitizer.
#include "psd/PackBits.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t width = (std::uint32_t{data[0]} << 8 | data[1]) % 4097;
    std::vector<std::uint8_t> packed(data + 2, data + size);
    std::vector<std::uint8_t> row(width, 0xEE);
    psdkvx::UnPackBits(packed.data(), row.data(), static_cast<std::uint32_t>(packed.size()), width);
    return 0;
}
