// Reading and writing a syntax element by its place and width: every other bit of the bytes
// it shares stays as it was. The expected bytes are worked out by hand, not by the code.
#include "scan/bit_field.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/test_files.h"

namespace tessarwick {
namespace {

using testing::Bytes;
using testing::hexBytes;

TEST(BitFieldTest, WritesOnlyTheFieldsBitsAndReadsThemBack) {
    struct Case {
        const char* name;
        BitField field;
        uint32_t value;
        uint8_t background;  // every byte before the write
        const char* after;   // bytes 0 to 4
        uint32_t readBack;
    };
    const Case cases[] = {
        {"first_bit", {0, 1}, 1, 0x00, "80 00 00 00 00", 1},
        {"last_bit_of_a_byte_cleared", {7, 1}, 0, 0xFF, "FE FF FF FF FF", 0},
        {"nibble", {8, 4}, 0xA, 0x00, "00 A0 00 00 00", 0xA},
        {"byte_across_two_bytes", {4, 8}, 0xC3, 0x00, "0C 30 00 00 00", 0xC3},
        {"twelve_bits_like_a_size", {4, 12}, 0x2D0, 0x00, "02 D0 00 00 00", 0x2D0},
        {"eighteen_bits_across_three_bytes", {2, 18}, 0x3FFFF, 0x00, "3F FF F0 00 00", 0x3FFFF},
        {"eighteen_bits_keep_their_neighbours", {2, 18}, 0, 0xFF, "C0 00 0F FF FF", 0},
        {"thirty_two_bits_aligned", {8, 32}, 0x12345678, 0x00, "00 12 34 56 78", 0x12345678},
        {"thirty_two_bits_across_five_bytes", {4, 32}, 0x89ABCDEF, 0x00, "08 9A BC DE F0", 0x89ABCDEF},
        {"a_wider_value_keeps_its_low_bits", {0, 4}, 0x1F, 0x00, "F0 00 00 00 00", 0xF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(5, c.background);
        writeField(bytes.data(), c.field, c.value);
        EXPECT_EQ(hexBytes(bytes, 0, 5), c.after);
        EXPECT_EQ(readField(bytes.data(), c.field), c.readBack);
    }
}

}  // namespace
}  // namespace tessarwick
