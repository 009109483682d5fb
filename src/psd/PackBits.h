// PackBits, the run-length coding of channel rows (as published for the PSD and TIFF formats).
#pragma once

#include <cstdint>

namespace psdkvx {

// Decodes one PackBits row: never reads past PackedCount bytes, never writes past RowWidth.
// Bytes of the row the packed data does not reach are left as they were.
void UnPackBits(const std::uint8_t* Packed, std::uint8_t* Row, std::uint32_t PackedCount,
                std::uint32_t RowWidth);

} // namespace psdkvx
