// How numbers become report text.
#include "report/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tessarwick {
namespace {

TEST(NumberText, DecimalHasNoPaddingAndNoLeadingZeros) {
    struct Case {
        const char* name;
        int64_t value;
        bool asSigned;
        std::string expected;
    } const cases[] = {
        {"zero", 0, false, "0"},
        {"one digit", 7, false, "7"},
        {"power of ten", 1000, false, "1000"},
        {"largest 32-bit", 4294967295, false, "4294967295"},
        {"signed zero", 0, true, "0"},
        {"negative", -5, true, "-5"},
        {"positive signed", 112, true, "112"},
        {"smallest 32-bit", std::numeric_limits<int32_t>::min(), true, "-2147483648"},
        {"smallest 64-bit", std::numeric_limits<int64_t>::min(), true, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        std::string text{c.asSigned ? signedDecimalText(c.value).view()
                                    : decimalText(static_cast<uint64_t>(c.value)).view()};
        EXPECT_EQ(text, c.expected) << c.name << ": " << c.value;
    }
    EXPECT_EQ(decimalText(UINT64_MAX).view(), "18446744073709551615");
}

TEST(NumberText, HexIsUpperCaseWithoutLeadingZeros) {
    struct Case {
        uint64_t value;
        std::string expected;
    } const cases[] = {
        {0, "0"},
        {4, "4"},
        {10, "A"},
        {4095, "FFF"},
        {4096, "1000"},
        {0xABCDEF, "ABCDEF"},
        {UINT64_MAX, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(hexText(c.value).view(), c.expected) << "value " << c.value;
}

// The values below are built in the extended format itself: "nearest(1005, 1000)" is the
// format's value nearest to 1.005, a correctly rounded quotient. Most such values lie just
// below the decimal (1.005 is held as 1.0049999999999999999956...), which is what the
// rounding has to get right.
ExtendedReal nearest(uint64_t numerator, uint64_t denominator) {
    return extendedQuotient(extendedFromUnsigned(numerator), extendedFromUnsigned(denominator));
}

ExtendedReal withBits(uint64_t significand, int32_t exponent, bool negative = false) {
    return ExtendedReal{significand, exponent, negative, ExtendedKind::finite};
}

ExtendedReal negated(ExtendedReal value) {
    value.negative = !value.negative;
    return value;
}

ExtendedReal stepsBelow(ExtendedReal value, uint64_t steps) {
    value.significand -= steps;  // stays in its binade for the values used here
    return value;
}

constexpr uint64_t one = uint64_t{1} << 63;  // the significand of every power of two

TEST(NumberText, FixedPointRoundsTheExactExtendedValue) {
    struct Case {
        const char* name;
        ExtendedReal value;
        int decimals;
        std::string expected;
    } const cases[] = {
        {"zero", extendedFromUnsigned(0), 2, "0.00"},
        {"exact half goes away from zero", withBits(one, -66), 2, "0.13"},
        {"1.005 just below the half", nearest(1005, 1000), 2, "1.01"},
        {"2.675 just below the half", nearest(2675, 1000), 2, "2.68"},
        {"12.346 just above", nearest(12346, 1000), 2, "12.35"},
        {"carry into a new digit", nearest(9995, 1000), 2, "10.00"},
        {"carry into the units", nearest(995, 1000), 2, "1.00"},
        {"0.004 keeps no digit", nearest(4, 1000), 2, "0.00"},
        {"1234.567 just below", nearest(1234567, 1000), 2, "1234.57"},
        {"700 with one decimal", extendedFromUnsigned(700), 1, "700.0"},
        {"0.25 half away from zero", withBits(one, -65), 1, "0.3"},
        {"0.35 just below the half", nearest(35, 100), 1, "0.4"},
        {"0.04 with one decimal", nearest(4, 100), 1, "0.0"},
        // 1.005 is held as 1.00499999999999999999566..., rounded to 21 digits
        // 1.00500000000000000000. One step below, 1.00499999999999999989: a 4, 9s, then 8 and
        // one digit still rounds up; two steps below, 1.00499999999999999978, the 7 stops it.
        {"one step below 1.005", stepsBelow(nearest(1005, 1000), 1), 2, "1.01"},
        {"two steps below 1.005", stepsBelow(nearest(1005, 1000), 2), 2, "1.00"},
        {"negative", negated(nearest(1005, 1000)), 2, "-1.01"},
        {"negative zero keeps its sign", negated(extendedFromUnsigned(0)), 2, "-0.00"},
        {"smallest subnormal, 2^-16445", withBits(one, -16445 - 63), 2, "0.00"},
        {"largest 64-bit integer", extendedFromUnsigned(UINT64_MAX), 1, "18446744073709551615.0"},
        // 2^70 = 1180591620717411303424 has 22 digits; only 21 survive.
        {"only 21 significant digits", withBits(one, 70 - 63), 1, "1180591620717411303420.0"},
        // 1 + 2^-21 = 1.000000476837158203125: the 22nd digit is an exact half, the 21st
        // stays even; with 3 * 2^-21 (...460937|5) it goes up to even.
        {"half at the 22nd digit, even", withBits(one + (uint64_t{1} << 42), -63), 20,
         "1.00000047683715820312"},
        {"half at the 22nd digit, odd", withBits(one + (uint64_t{3} << 42), -63), 20,
         "1.00000143051147460938"},
        // 1.000000000000007727325|7237...: more than a half, though the 21st digit is even.
        {"above the half at the 22nd digit", withBits(one + 71272, -63), 20, "1.00000000000000772733"},
        {"infinity", ExtendedReal{0, 0, false, ExtendedKind::infinity}, 2, "inf"},
        {"negative infinity", ExtendedReal{0, 0, true, ExtendedKind::infinity}, 2, "-inf"},
        {"0 / 0, the x87's NaN with its sign bit set", nearest(0, 0), 1, "-nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedText(c.value, c.decimals).view(), c.expected)
            << c.name << ": " << std::hex << c.value.significand << " * 2^" << std::dec << c.value.exponent
            << " with " << c.decimals << " decimals";
    }
}

TEST(NumberText, FixedPointOfTheLargestValueIsCutTo255Characters) {
    // The format's largest value, (2^64 - 1) * 2^16320 = 1.18973149535723176502e4932: 4933
    // integer digits, 21 of them significant.
    std::string text{fixedText(withBits(UINT64_MAX, 16320), 2).view()};
    EXPECT_EQ(text, "118973149535723176502" + std::string(255 - 21, '0'));
}

}  // namespace
}  // namespace tessarwick
