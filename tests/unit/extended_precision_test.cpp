// The report's numbers and the header test's ratios need the 80-bit extended format at its
// full 64-bit precision, whatever precision the process was started with.
#include "report/extended_precision.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tessarwick {
namespace {

uint16_t controlWord() {
    uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    return control;
}

void setControlWord(uint16_t control) { asm volatile("fldcw %0" : : "m"(control)); }

// 1 + 2^-63 needs the 64th mantissa bit: rounded to 53 bits it is exactly 1.
bool keepsAll64Bits() {
    volatile long double one = 1.0L;
    volatile long double tiny = 0x1p-63L;
    volatile long double sum = one + tiny;
    return sum != 1.0L;
}

TEST(ExtendedPrecision, StartUpRestoresAll64BitsAfterAStartAt53) {
    const uint16_t before = controlWord();
    setControlWord(static_cast<uint16_t>((before & ~0x0300) | 0x0200));  // 53 bits, as Windows may start
    const bool reduced = keepsAll64Bits();
    useFullExtendedPrecision();
    const bool restored = keepsAll64Bits();
    const uint16_t after = controlWord();
    setControlWord(before);
    EXPECT_FALSE(reduced) << "the 53-bit setting did not take";
    EXPECT_TRUE(restored);
    EXPECT_EQ(after & 0x0300, 0x0300);
    EXPECT_EQ(after & ~0x0300, before & ~0x0300) << "nothing but the precision changes";
}

TEST(ExtendedPrecision, ThisProcessRunsAtFullPrecision) { EXPECT_TRUE(keepsAll64Bits()); }

}  // namespace
}  // namespace tessarwick
