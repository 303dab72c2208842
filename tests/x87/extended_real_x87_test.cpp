// The software extended format against the x87 itself: the summary's three figures computed
// both ways must have the same bits, and their texts with 1 and 2 decimals must be the same.
// The x87 side is what the summary used to compute with long double; its text is made here
// independently, from the C library's exact decimal conversion of the hardware value and the
// fixed-point rounding rule written out again on a digit string. The header test's side
// ratios, decided in integers, are checked against the x87's quotients too. Built only on
// x86-64.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/extended_real.h"
#include "report/number_text.h"
#include "report/run_summary.h"
#include "scan/sequence_header.h"

static_assert(std::numeric_limits<long double>::digits == 64, "the x87 80-bit format");

namespace tessarwick {
namespace {

// The sanitizer build runs a share of the inputs (X87_INPUT_SHARE in 1 of so many).
#ifndef X87_INPUT_SHARE
#define X87_INPUT_SHARE 1
#endif
constexpr uint64_t share = X87_INPUT_SHARE;

struct X87Figures {
    long double seconds, megabytes, rate;
};

X87Figures x87Figures(uint32_t elapsedMs, uint64_t fileSizeBytes) {
    const long double elapsed = elapsedMs;
    const long double bytes = fileSizeBytes;
    return {elapsed / 1000.0L, bytes / 1048576.0L, (bytes / elapsed) / 1048.576L};
}

// The x87's register layout in memory: the 64-bit significand with its explicit integer
// bit, then the sign and the exponent biased by 16383.
ExtendedReal fromX87(long double value) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof value);
    uint64_t significand = 0;
    uint16_t signAndExponent = 0;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&signAndExponent, bytes + 8, 2);
    ExtendedReal result;
    result.negative = (signAndExponent & 0x8000) != 0;
    const int biased = signAndExponent & 0x7FFF;
    if (biased == 0x7FFF) {
        result.kind = significand << 1 == 0 ? ExtendedKind::infinity : ExtendedKind::notANumber;
    } else if (significand != 0) {
        result.significand = significand;
        result.exponent = biased - 16383 - 63;
    }
    return result;
}

bool sameBits(const ExtendedReal& a, const ExtendedReal& b) {
    if (a.kind != b.kind || a.negative != b.negative) return false;
    return a.kind != ExtendedKind::finite || (a.significand == b.significand && a.exponent == b.exponent);
}

// The hardware value's first 21 significant digits, rounded to nearest with ties to even,
// as the C library prints them; fewer when the exact expansion is shorter.
struct ReferenceDigits {
    std::string sign, special;  // special: "nan" or "inf"
    std::string digits;         // significant digits; the first one stands at 10^leadingPower
    int leadingPower = 0;
};

ReferenceDigits referenceDigits(long double value) {
    ReferenceDigits result;
    result.sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value) || std::isinf(value)) {
        result.special = std::isnan(value) ? "nan" : "inf";
        return result;
    }
    value = std::fabs(value);
    if (value == 0) return result;
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.20Le", value);  // d.dddddddddddddddddddde+XX
    result.digits = std::string(1, printed[0]) + std::string(printed + 2, 20);
    result.leadingPower = std::atoi(std::strchr(printed, 'e') + 1);
    // The exact expansion of m * 2^e (m odd) ends at 10^e for a fraction, or is the whole
    // integer; shorter than 21 digits it is kept whole.
    int binaryExponent = 0;
    long double fraction = std::frexp(value, &binaryExponent);
    auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    int lowestBit = binaryExponent - 64;
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++lowestBit;
    }
    int lastPower = lowestBit < 0 ? lowestBit : 0;
    int exactLength = result.leadingPower - lastPower + 1;
    if (exactLength < 21) result.digits.resize(exactLength);
    return result;
}

// The decimal places are cut and raised by one unit when the first dropped digit is 5 or
// more, or a 4 followed by 9s, an 8 or 9, and one last digit.
std::string referenceFixedText(const ReferenceDigits& value, int decimals) {
    if (!value.special.empty()) return value.sign + value.special;
    const std::string& digits = value.digits;
    auto digitAt = [&](int power) {
        int index = value.leadingPower - power;
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] - '0' : 0;
    };
    std::string kept;  // from the units (or higher) down to the last decimal
    for (int power = value.leadingPower > 0 ? value.leadingPower : 0; power >= -decimals; --power)
        kept += static_cast<char>('0' + digitAt(power));
    int firstDropped = value.leadingPower + decimals + 1;  // index of 10^-(decimals+1) in digits
    bool up = false;
    if (firstDropped >= 0 && firstDropped < static_cast<int>(digits.size())) {
        std::string rest = digits.substr(firstDropped);
        up = rest[0] >= '5';
        // "4", then "9" repeated, then "8" or "9", then one digit.
        const std::size_t last = rest.size() - 1;
        if (rest[0] == '4' && rest.size() >= 4)
            up = rest.find_first_not_of('9', 1) >= last - 1 && rest[last - 1] >= '8';
    }
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i >= 0)
            ++kept[i];
        else
            kept.insert(kept.begin(), '1');
    }
    kept.insert(kept.end() - decimals, '.');
    return value.sign + kept;
}

struct Counts {
    uint64_t inputs = 0, texts = 0;
};

enum class Texts { none, ofSeconds, ofAll };

// One input: the three figures' bits, and for each figure asked for its texts with 1 and 2
// decimals.
void expectSame(uint32_t elapsedMs, uint64_t fileSizeBytes, Counts& counts, Texts texts = Texts::ofAll) {
    const X87Figures x87 = x87Figures(elapsedMs, fileSizeBytes);
    const SummaryFigures software = summaryFigures(0, elapsedMs - 5, fileSizeBytes);
    ++counts.inputs;
    const struct {
        const char* name;
        long double x87;
        const ExtendedReal& software;
        bool withTexts;
    } figures[] = {
        {"seconds", x87.seconds, software.seconds, texts != Texts::none},
        {"megabytes", x87.megabytes, software.megabytes, texts == Texts::ofAll},
        {"rate", x87.rate, software.rate, texts == Texts::ofAll},
    };
    for (const auto& figure : figures) {
        ASSERT_TRUE(sameBits(fromX87(figure.x87), figure.software))
            << figure.name << " of " << elapsedMs << " ms, " << fileSizeBytes << " bytes: x87 "
            << std::hexfloat << figure.x87 << ", software " << std::hex << figure.software.significand
            << " * 2^" << std::dec << figure.software.exponent;
        if (!figure.withTexts) continue;
        const ReferenceDigits reference = referenceDigits(figure.x87);
        for (int decimals : {1, 2}) {
            ASSERT_EQ(fixedText(figure.software, decimals).view(), referenceFixedText(reference, decimals))
                << figure.name << " with " << decimals << " decimals of " << elapsedMs << " ms, "
                << fileSizeBytes << " bytes";
            ++counts.texts;
        }
    }
}

void printCounts(const Counts& counts) {
    std::printf("%llu inputs, %llu texts compared\n", static_cast<unsigned long long>(counts.inputs),
                static_cast<unsigned long long>(counts.texts));
}

// Sizes around every power of two and of ten that fits 64 bits.
std::vector<uint64_t> sizesAroundPowers() {
    std::vector<uint64_t> sizes;
    for (int k = 0; k < 64; ++k)
        for (int64_t d = -2; d <= 2; ++d) sizes.push_back((uint64_t{1} << k) + static_cast<uint64_t>(d));
    uint64_t power = 1;
    for (int k = 0; k < 20; ++k, power *= 10)
        for (int64_t d = -2; d <= 2; ++d) sizes.push_back(power + static_cast<uint64_t>(d));
    sizes.push_back(UINT64_MAX);
    return sizes;
}

TEST(ExtendedRealAgainstX87, RunsAtFullPrecision) {
    volatile long double sum = 1.0L;
    sum = sum + 0x1p-63L;
    ASSERT_NE(sum, 1.0L) << "the x87 rounds to fewer than 64 bits here; the comparison would be void";
}

// Every elapsed time up to three hours: its seconds, and every 10th time with the next of
// the sizes around powers of two and of ten, all three figures. Times ending in 5 ms give
// seconds nearest to a half at 2 decimals (and those ending in 50 at 1 decimal): their
// texts are compared, and all texts of every 100th time.
TEST(ExtendedRealAgainstX87, EveryElapsedTimeUpToThreeHours) {
    Counts counts;
    const std::vector<uint64_t> sizes = sizesAroundPowers();
    const uint32_t threeHours = 3 * 3600 * 1000;
    for (uint32_t elapsed = 0; elapsed <= threeHours; elapsed += share) {
        Texts texts = elapsed % 100 == 0 ? Texts::ofAll : elapsed % 10 == 5 ? Texts::ofSeconds : Texts::none;
        // A size of 0 leaves only the seconds to divide.
        uint64_t size = elapsed % 10 == 0 ? sizes[elapsed / 10 % sizes.size()] : 0;
        expectSame(elapsed, size, counts, texts);
        if (::testing::Test::HasFatalFailure()) return;
    }
    printCounts(counts);
}

// Every size around a power crossed with the first ten seconds of elapsed times (texts of
// every 100th); every size in steps of 2^17 bytes up to 8 GiB, megabytes ending in an exact
// .125, .25 or .5, halves at 2 and at 1 decimal; and rates that are exactly a half at 1
// decimal, (2n + 1) / 20 MB/s from 625 m ms and 2^15 m (2n + 1) bytes, and at 2 decimals,
// (2n + 1) / 200 from 3125 m ms and 2^14 m (2n + 1) bytes.
TEST(ExtendedRealAgainstX87, SizesAndHalves) {
    Counts counts;
    for (uint64_t size : sizesAroundPowers())
        for (uint32_t elapsed = 0; elapsed <= 10000; elapsed += share) {
            expectSame(elapsed, size, counts, elapsed % 100 == 0 ? Texts::ofAll : Texts::none);
            if (::testing::Test::HasFatalFailure()) return;
        }
    for (uint64_t step = 0; step <= (uint64_t{8} << 30) >> 17; step += share) {
        expectSame(static_cast<uint32_t>(step % 100000), step << 17, counts);
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (uint64_t m = 1; m <= 50; ++m)
        for (uint64_t n = 0; n < 1000; n += share) {
            expectSame(static_cast<uint32_t>(625 * m), (uint64_t{1} << 15) * m * (2 * n + 1), counts);
            expectSame(static_cast<uint32_t>(3125 * m), (uint64_t{1} << 14) * m * (2 * n + 1), counts);
            if (::testing::Test::HasFatalFailure()) return;
        }
    printCounts(counts);
}

// Random times and sizes, each of a random bit length so that every magnitude is met.
TEST(ExtendedRealAgainstX87, RandomInputs) {
    Counts counts;
    std::mt19937_64 random(19);
    for (uint64_t i = 0; i < 1000000 / share; ++i) {
        uint64_t bits = random();
        auto elapsed = static_cast<uint32_t>(random() >> (32 + bits % 32));
        uint64_t size = random() >> (bits >> 8) % 64;
        expectSame(elapsed, size, counts);
        if (::testing::Test::HasFatalFailure()) return;
    }
    printCounts(counts);
}

// The header test's side ratios, decided in integers, against the quotients taken on the x87:
// every pair of sizes the score sees (multiples of 8 from 16 to 4088) and every pair of sides
// up to 600, for the limits 3, 4 and 8.
TEST(ExtendedRealAgainstX87, SideRatiosAgreeWithTheQuotients) {
    auto x87Above = [](uint16_t horizontal, uint16_t vertical, uint32_t limit) {
        const volatile long double h = horizontal;
        const volatile long double v = vertical;
        const long double r = limit;
        return h / v > r || v / h > r;
    };
    uint64_t pairs = 0;
    auto expectAgreement = [&](uint16_t horizontal, uint16_t vertical) {
        ++pairs;
        for (uint32_t limit : {3u, 4u, 8u})
            if (sideRatioAbove(horizontal, vertical, limit) != x87Above(horizontal, vertical, limit)) {
                ADD_FAILURE() << horizontal << " x " << vertical << ", limit " << limit;
                return false;
            }
        return true;
    };
    for (uint16_t horizontal = 16; horizontal <= 4088; horizontal += 8)
        for (uint16_t vertical = 16; vertical <= 4088; vertical += 8)
            if (!expectAgreement(horizontal, vertical)) return;
    for (uint16_t horizontal = 1; horizontal <= 600; ++horizontal)
        for (uint16_t vertical = 1; vertical <= 600; ++vertical)
            if (!expectAgreement(horizontal, vertical)) return;
    std::printf("%llu pairs compared\n", static_cast<unsigned long long>(pairs));
}

}  // namespace
}  // namespace tessarwick
