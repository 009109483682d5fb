/*
 * Expands one packed row through literal copies and repeated-byte runs, stopping as soon as the
 * input is used up or the row is full.
 */
#include "PackBits.h"

#include <algorithm>
#include <cstring>

namespace psdkvx {

void UnPackBits(const std::uint8_t* Packed, std::uint8_t* Row, std::uint32_t PackedCount,
                std::uint32_t RowWidth) {
    std::uint32_t left = PackedCount; // packed bytes not yet taken
    std::uint32_t room = RowWidth;    // row bytes not yet filled
    while (room > 0 && left > 0) {
        const auto header = static_cast<std::int8_t>(*Packed++);
        --left;
        if (header >= 0) {
            // Header 4 asks for 5 bytes; with room for 3 only 3 are copied.
            const std::uint32_t count = std::min({static_cast<std::uint32_t>(header) + 1, room, left});
            std::memcpy(Row, Packed, count);
            Packed += count;
            Row += count;
            left -= count;
            room -= count;
        } else if (header != -128) { // -128 is a no-op
            if (left == 0) break;
            // Header -2 repeats the next byte 3 times, cut to the room left.
            const std::uint32_t count = std::min(static_cast<std::uint32_t>(1 - header), room);
            std::memset(Row, *Packed++, count);
            --left;
            Row += count;
            room -= count;
        }
    }
}

} // namespace psdkvx
