// The report's numbers and the header test's ratios are computed in the x87 80-bit format.
#pragma once

namespace tessarwick {

// Sets the x87 unit to round every result to the format's full 64-bit mantissa. Linux starts
// every process so; 64-bit Windows may start one rounding to 53 bits, as a double would,
// which changes the last digits of the report's numbers. Called first thing at start-up.
void useFullExtendedPrecision();

}  // namespace tessarwick
