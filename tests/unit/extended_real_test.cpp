// The extended format in integers: exact conversions and correctly rounded quotients, with
// the significands worked out by hand (exact rational arithmetic, rounded to 64 bits).
#include "numeric/extended_real.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tessarwick {
namespace {

constexpr uint64_t one = uint64_t{1} << 63;

TEST(ExtendedReal, IntegersConvertExactly) {
    struct Case {
        uint64_t value;
        uint64_t significand;
        int32_t exponent;
    } const cases[] = {
        {0, 0, 0},
        {1, one, -63},
        {700, 700ull << 54, -54},
        {UINT64_MAX, UINT64_MAX, 0},
    };
    for (const Case& c : cases) {
        ExtendedReal value = extendedFromUnsigned(c.value);
        EXPECT_EQ(value.significand, c.significand) << c.value;
        EXPECT_EQ(value.exponent, c.exponent) << c.value;
        EXPECT_FALSE(value.negative);
        EXPECT_EQ(value.kind, ExtendedKind::finite);
    }
    ExtendedReal megabytes = scaledByPowerOfTwo(extendedFromUnsigned(734003200), -20);
    EXPECT_EQ(megabytes.significand, 700ull << 54);
    EXPECT_EQ(megabytes.exponent, -54) << "734003200 bytes are 700 * 2^20";
}

TEST(ExtendedReal, QuotientsRoundToNearest) {
    struct Case {
        uint64_t dividend, divisor;
        uint64_t significand;
        int32_t exponent;
    } const cases[] = {
        {1, 3, 0xaaaaaaaaaaaaaaab, -65},        // ...1010|1010...: rounds up
        {2, 3, 0xaaaaaaaaaaaaaaab, -64},        // the same bits one binade up
        {1000, 1000, one, -63},                 // exactly 1
        {1005, 1000, 0x80a3d70a3d70a3d7, -63},  // ...3d7|0a3d...: rounds down, just below 1.005
        {1048576, 1000, 0x83126e978d4fdf3b, -53},
        {12346, 1000, 0xc589374bc6a7ef9e, -60},
        {UINT64_MAX, 3, 0xaaaaaaaaaaaaaaaa, -1},  // exact
        {1, UINT64_MAX, 0x8000000000000001, -127},
        {UINT64_MAX, UINT64_MAX - 1, 0x8000000000000001, -63},  // 1 + 2^-64 + ...: rounds up
    };
    for (const Case& c : cases) {
        ExtendedReal quotient =
            extendedQuotient(extendedFromUnsigned(c.dividend), extendedFromUnsigned(c.divisor));
        EXPECT_EQ(quotient.significand, c.significand) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(quotient.exponent, c.exponent) << c.dividend << " / " << c.divisor;
    }
    // The rate of a 734003200-byte file read in 12346 ms: two roundings, 56.69852583832...
    ExtendedReal rate =
        extendedQuotient(extendedQuotient(extendedFromUnsigned(734003200), extendedFromUnsigned(12346)),
                         extendedQuotient(extendedFromUnsigned(1048576), extendedFromUnsigned(1000)));
    EXPECT_EQ(rate.significand, 0xe2cb4a5b7c1f5a1fu);
    EXPECT_EQ(rate.exponent, -58);
}

// Only an elapsed time of 0 ms (the tick wrapped in a run of 49 days) divides by zero.
TEST(ExtendedReal, DivisionByZeroGivesWhatTheX87Gives) {
    const ExtendedReal zero = extendedFromUnsigned(0);
    const ExtendedReal five = extendedFromUnsigned(5);
    ExtendedReal infinity = extendedQuotient(five, zero);
    EXPECT_EQ(infinity.kind, ExtendedKind::infinity);
    EXPECT_FALSE(infinity.negative);
    EXPECT_EQ(extendedQuotient(infinity, five).kind, ExtendedKind::infinity);
    ExtendedReal indefinite = extendedQuotient(zero, zero);
    EXPECT_EQ(indefinite.kind, ExtendedKind::notANumber);
    EXPECT_TRUE(indefinite.negative) << "the x87's default NaN has its sign bit set";
    EXPECT_EQ(extendedQuotient(indefinite, five).kind, ExtendedKind::notANumber);
    ExtendedReal nothing = extendedQuotient(zero, five);
    EXPECT_EQ(nothing.kind, ExtendedKind::finite);
    EXPECT_EQ(nothing.significand, 0u);
}

}  // namespace
}  // namespace tessarwick
