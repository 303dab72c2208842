#include "report/extended_precision.h"

#include <cstdint>

namespace tessarwick {

void useFullExtendedPrecision() {
    // Precision control, bits 8 and 9 of the x87 control word: 11 is the 64-bit mantissa.
    uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    control = static_cast<uint16_t>(control | 0x0300);
    asm volatile("fldcw %0" : : "m"(control));
}

}  // namespace tessarwick
