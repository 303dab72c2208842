// The test builders write the bytes the standard lays down: checked here against bytes worked
// out by hand, since the builders and the decoder share the same field descriptors and a
// wrong descriptor would otherwise agree with itself.
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace tessarwick::testing {
namespace {

TEST(TestFileBuilders, DefaultHeaderAndExtensionBytes) {
    Bytes bytes;
    putMpeg2Header(bytes, 0);
    // 720 x 576, 4:3, 25 fps, bit_rate_value 24500, marker 1, vbv 112, not constrained, no matrices.
    EXPECT_EQ(hexBytes(bytes, 0, 12), "00 00 01 B3 2D 02 40 23 17 ED 23 80");
    // Identifier 1, Main profile (4) at Main level (8), interlaced, 4:2:0, no extension bits, marker 1.
    EXPECT_EQ(hexBytes(bytes, 12, 10), "00 00 01 B5 14 82 00 01 00 00");
    EXPECT_EQ(hexBytes(bytes, 22, 4), "00 00 01 B8");
}

}  // namespace
}  // namespace tessarwick::testing
