// The video sequence header (start code 00 00 01 B3): the test that tells a real header
// from a chance byte pattern. Its layout is in sequence_syntax.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/sequence_syntax.h"

namespace tessarwick {

// Decoded fields of one header, in the units of the PatchRequest.
struct SequenceHeaderFields {
    uint16_t horizontalSize = 0;
    uint16_t verticalSize = 0;
    uint8_t aspectRatio = 0;
    uint8_t frameRate = 0;
    uint32_t bitRate = 0;  // 4 * bit_rate_value: units of 100 bit/s
    uint16_t vbvBufferSize = 0;
    uint8_t constrainedParameters = 0;
};

SequenceHeaderFields decodeSequenceHeader(const uint8_t* header);

// Sizes that cannot belong to a real picture, and zero codes, reject whatever the score.
bool rejectedOutright(const SequenceHeaderFields& fields);

// True when one side is more than `limit` times the other, as the quotient of the two sides
// compared with the limit in the 80-bit extended format would say; decided here exactly in
// integers. If h > r * v, then h / v >= r + 1/v with 1/v > 2^-16, while rounding the quotient
// (below 2^16) to 64 significant bits moves it by at most 2^-48: it stays above r. If
// h <= r * v, the true quotient is at most r, and since r is a format value and rounding is
// monotone, so is the rounded one. So both tests agree for every pair of 16-bit sizes; a
// ratio of exactly 3 is not above 3.
bool sideRatioAbove(uint16_t horizontalSize, uint16_t verticalSize, uint32_t limit);

// Penalty points for unusual values and combinations; 20 or more rejects.
uint8_t plausibilityScore(const SequenceHeaderFields& fields);

// How many of the header's first 12 bytes are its own: 11 when a container's packet header
// begins at byte 11 and cuts the header in two, else 12. Bytes past the cut are the
// packet's, so they are never patched.
std::size_t ownHeaderBytes(const uint8_t* header);

// Tests the candidate whose start code begins at window[position] (position 0 to 4095,
// bytes position and position + 1 both 00). On acceptance fills `fields` and
// `nextStartDistance` (12 to 206, the distance to the next 00 00 01). Reads at most
// window bytes position + 2 to position + 208 and changes nothing.
bool testSequenceHeader(const uint8_t* window, std::size_t position, SequenceHeaderFields& fields,
                        uint16_t& nextStartDistance);

}  // namespace tessarwick
