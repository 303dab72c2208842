// The 80-bit x87 extended format (64-bit significand, round to nearest, ties to even) in
// plain integer arithmetic, so that the report's figures have the same bits, and so the same
// text, on every compiler and processor. Only what the summary needs: exact conversion of
// an integer, exact scaling by a power of two, and the correctly rounded quotient.
#pragma once

#include <cstdint>

namespace tessarwick {

enum class ExtendedKind : uint8_t { finite, infinity, notANumber };

// A finite value is significand * 2^exponent. The significand is 0 for zero and otherwise
// has its bit 63 set, as the format keeps it. Quotients of integers below 2^64 lie between
// 2^-64 and 2^64, far inside the format's exponent range (2^-16382 to 2^16384), so neither
// overflow nor gradual underflow ever arises and they are not modelled.
struct ExtendedReal {
    uint64_t significand = 0;
    int32_t exponent = 0;
    bool negative = false;
    ExtendedKind kind = ExtendedKind::finite;
};

// Exact: every integer below 2^64 fits the 64-bit significand.
ExtendedReal extendedFromUnsigned(uint64_t value);

// Exact: value * 2^power.
ExtendedReal scaledByPowerOfTwo(ExtendedReal value, int power);

// dividend / divisor rounded to 64 significant bits, to nearest, ties to even, as the x87
// divides at full precision. As the x87 does, x / 0 is an infinity and 0 / 0 its default
// NaN, whose sign bit is set; NaN and infinity pass through a later division.
ExtendedReal extendedQuotient(ExtendedReal dividend, ExtendedReal divisor);

}  // namespace tessarwick
