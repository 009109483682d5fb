/*
 * Feeds UnPackBits small hand-packed rows and compares the whole output buffer with the expected
 * one, so wrong bytes and stray writes both fail. The table covers runs cut by the row's end,
 * input that stops early and empty buffers.
 */
#include "psd/PackBits.h"

#include <gtest/gtest.h>

#include <vector>

namespace psdkvx {
namespace {

struct TUnpackCase {
    const char* what;
    std::vector<std::uint8_t> packed;
    std::uint32_t width;
    std::vector<std::uint8_t> row; // 0xEE marks bytes the decoder must leave alone
};

TEST(UnPackBits, DecodesRunsWithinBothBudgets) {
    // Header 0xFE repeats the next byte 257 - 254 = 3 times and 0x81 repeats it 128 times, while
    // 0x02 copies 2 + 1 = 3 literal bytes.
    const TUnpackCase cases[] = {
        {"repeat then literal",
         {0xFE, 0xAA, 0x02, 0x01, 0x02, 0x03},
         6,
         {0xAA, 0xAA, 0xAA, 0x01, 0x02, 0x03}},
        {"128 header is a no-op", {0x80, 0x00, 0x41}, 1, {0x41}},
        {"literal run longer than the row", {0x03, 0x01, 0x02, 0x03, 0x04}, 2, {0x01, 0x02}},
        {"repeat run longer than the row", {0xFD, 0x07}, 2, {0x07, 0x07}},
        {"input ends after a repeat header", {0x01, 0x05, 0x06, 0xFE}, 5, {0x05, 0x06, 0xEE, 0xEE, 0xEE}},
        {"literal run crosses the end of the input", {0x04, 0x01, 0x02}, 5, {0x01, 0x02, 0xEE, 0xEE, 0xEE}},
        {"no input", {}, 3, {0xEE, 0xEE, 0xEE}},
        {"bytes left after a full row are ignored", {0x00, 0x09, 0x00, 0x08}, 1, {0x09}},
        {"longest repeat run", {0x81, 0x33}, 128, std::vector<std::uint8_t>(128, 0x33)},
        {"zero-width row", {0x00, 0x09}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly sized buffers so that the sanitizer sees any step past either of them.
        std::vector<std::uint8_t> packed(c.packed);
        std::vector<std::uint8_t> row(c.width, 0xEE);
        // data() of an empty vector need not be null, so null is passed outright when there is no
        // input or no row.
        UnPackBits(packed.empty() ? nullptr : packed.data(), row.empty() ? nullptr : row.data(),
                   static_cast<std::uint32_t>(packed.size()), c.width);
        EXPECT_EQ(row, c.row);
    }
}

} // namespace
} // namespace psdkvx
