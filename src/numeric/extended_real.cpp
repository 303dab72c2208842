#include "numeric/extended_real.h"

#include <bit>

namespace tessarwick {

namespace {

ExtendedReal special(ExtendedKind kind, bool negative) {
    ExtendedReal value;
    value.kind = kind;
    value.negative = negative;
    return value;
}

// (high * 2^64 + low) / divisor for high < divisor and a divisor with bit 63 set: the
// quotient fits 64 bits. Schoolbook division in 32-bit digits, each estimated from the
// top digit of the divisor and corrected (Knuth's algorithm D, as in Hacker's Delight's
// divlu), so that only 64-bit integer arithmetic is needed.
uint64_t wideQuotient(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
    constexpr uint64_t digitBase = uint64_t{1} << 32;
    const uint64_t divisorHigh = divisor >> 32;
    const uint64_t divisorLow = divisor & 0xFFFFFFFF;
    const uint64_t lowHigh = low >> 32;
    const uint64_t lowLow = low & 0xFFFFFFFF;

    uint64_t upper = high / divisorHigh;
    uint64_t rest = high - upper * divisorHigh;
    while (upper >= digitBase || upper * divisorLow > (rest << 32) + lowHigh) {
        --upper;
        rest += divisorHigh;
        if (rest >= digitBase) break;
    }
    const uint64_t middle = (high << 32) + lowHigh - upper * divisor;  // below the divisor

    uint64_t lower = middle / divisorHigh;
    rest = middle - lower * divisorHigh;
    while (lower >= digitBase || lower * divisorLow > (rest << 32) + lowLow) {
        --lower;
        rest += divisorHigh;
        if (rest >= digitBase) break;
    }
    remainder = (middle << 32) + lowLow - lower * divisor;
    return (upper << 32) + lower;
}

// The 64-bit significand of dividend / divisor, both significands with bit 63 set, rounded
// to nearest; `belowOne` tells that the dividend is the smaller, so that the quotient's
// leading bit stands one place further down. The 64 quotient bits are
// floor(dividend * 2^63 / divisor), or floor(dividend * 2^64 / divisor) below one, and
// the rounding looks at the next bit: whether twice the remainder reaches the divisor.
//
// That bit is enough, because the exact quotient is never a tie nor within half a unit of
// the next binade:
// - A tie would make the scaled quotient an odd integer of at least 2^64 + 1 times a power
//   of two, so the dividend's odd part, the divisor's odd part times that integer, would
//   exceed 2^64; but it is at most the 64-bit significand.
// - Rounding up to 2^64 would need dividend * 2^63 / divisor >= 2^64 - 1/2, so dividend >=
//   2 * divisor - divisor * 2^-64 > 2 * divisor - 1, that is dividend >= 2 * divisor
//   (below one likewise dividend >= divisor), which is outside the range.
// So ties-to-even never has to choose, and rounding up never carries into bit 64.
uint64_t roundedQuotient(uint64_t dividend, uint64_t divisor, bool belowOne) {
    uint64_t remainder = 0;
    uint64_t quotient = belowOne ? wideQuotient(dividend, 0, divisor, remainder)
                                 : wideQuotient(dividend >> 1, dividend << 63, divisor, remainder);
    bool nextBitIsOne = remainder >= divisor - remainder;
    return quotient + (nextBitIsOne ? 1 : 0);
}

}  // namespace

ExtendedReal extendedFromUnsigned(uint64_t value) {
    ExtendedReal result;
    if (value == 0) return result;
    int shift = std::countl_zero(value);
    result.significand = value << shift;
    result.exponent = -shift;
    return result;
}

ExtendedReal scaledByPowerOfTwo(ExtendedReal value, int power) {
    if (value.kind == ExtendedKind::finite && value.significand != 0) value.exponent += power;
    return value;
}

ExtendedReal extendedQuotient(ExtendedReal dividend, ExtendedReal divisor) {
    const bool negative = dividend.negative != divisor.negative;
    const bool dividendZero = dividend.kind == ExtendedKind::finite && dividend.significand == 0;
    const bool divisorZero = divisor.kind == ExtendedKind::finite && divisor.significand == 0;
    if (dividend.kind == ExtendedKind::notANumber) return dividend;
    if (divisor.kind == ExtendedKind::notANumber) return divisor;
    if (dividend.kind == ExtendedKind::infinity) {
        if (divisor.kind == ExtendedKind::infinity) return special(ExtendedKind::notANumber, true);
        return special(ExtendedKind::infinity, negative);
    }
    if (divisor.kind == ExtendedKind::infinity || dividendZero) {
        if (divisorZero) return special(ExtendedKind::notANumber, true);  // 0 / 0
        ExtendedReal zero;
        zero.negative = negative;
        return zero;
    }
    if (divisorZero) return special(ExtendedKind::infinity, negative);

    // The significands' quotient lies in (1/2, 2).
    ExtendedReal result;
    result.negative = negative;
    result.exponent = dividend.exponent - divisor.exponent - 63;
    const bool belowOne = dividend.significand < divisor.significand;
    result.significand = roundedQuotient(dividend.significand, divisor.significand, belowOne);
    if (belowOne) result.exponent -= 1;
    return result;
}

}  // namespace tessarwick
