// How numbers become report text: plain decimal, upper-case hexadecimal and fixed-point,
// each built in a fixed buffer so that nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numeric/extended_real.h"
#include "platform/text_limit.h"

namespace tessarwick {

// A text of at most 255 characters (a number, or a name put together from parts) built
// in a fixed buffer, then appended like any other text.
struct ShortText {
    char characters[maxTextLength + 1];
    std::size_t length = 0;
    std::string_view view() const { return {characters, length}; }
};

ShortText decimalText(uint64_t value);
ShortText signedDecimalText(int64_t value);
ShortText hexText(uint64_t value);  // upper case, no leading zeros, "0" for zero
// Fixed-point text of an 80-bit extended value with 1 or 2 decimals, halves away from 0.
ShortText fixedText(const ExtendedReal& value, int decimals);

}  // namespace tessarwick
