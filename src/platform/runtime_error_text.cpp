/*
 * Builds the end-of-run diagnostics into caller-supplied fixed buffers without allocating.
 * runtimeErrorText writes the status line with the failing code's address, one indented address
 * per frame from frames[1] on, and a closing empty line. terminationLine writes a prefix, the
 * status and CR LF. Both use two local helpers that write digits straight into the output and
 * return how many bytes they wrote.
 */
#include "platform/runtime_error_text.h"

#include <cstdint>
#include <cstring>

namespace tessarwick {

namespace {

// "0x" and 16 upper-case hexadecimal digits.
std::size_t addressText(const void* address, char* out) {
    static const char digits[] = "0123456789ABCDEF";
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    out[0] = '0';
    out[1] = 'x';
    // Reads from the top nibble down (a shift of 60 for i = 0, 0 for i = 15), so leading zeros are
    // kept: 0x1A prints as 0x000000000000001A.
    for (int i = 0; i < 16; ++i) out[2 + i] = digits[(static_cast<uint64_t>(value) >> (60 - 4 * i)) & 0xF];
    return 18;
}

std::size_t decimalText(unsigned value, char* out) {
    char digits[12];
    int digitCount = 0;
    // The do-while writes one "0" for a value of 0.
    do {
        digits[digitCount++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t length = 0;
    while (digitCount > 0) out[length++] = digits[--digitCount];
    return length;
}

}  // namespace

std::size_t runtimeErrorText(int status, void* const* frames, int frameCount, const void* callerAddress,
                             char* out) {
    // With 12 frames the text is at most 14 + 10 + 4 + 18 + 1 + 11 * 21 + 1 = 279 bytes, inside
    // the 320.
    if (frameCount > maxDiagnosticFrames) frameCount = maxDiagnosticFrames;
    const char prefix[] = "Runtime error ";
    std::size_t length = sizeof prefix - 1;
    std::memcpy(out, prefix, length);
    // A negative status goes through unsigned, so -1 prints as 4294967295.
    length += decimalText(static_cast<unsigned>(status), out + length);
    std::memcpy(out + length, " at ", 4);
    length += 4;
    length += addressText(frameCount > 1 ? frames[1] : callerAddress, out + length);
    out[length++] = '\n';
    for (int i = 1; i < frameCount; ++i) {
        out[length++] = ' ';
        out[length++] = ' ';
        length += addressText(frames[i], out + length);
        out[length++] = '\n';
    }
    out[length++] = '\n';
    return length;
}

std::size_t terminationLine(std::string_view prefix, int status, char* out) {
    // With the capacity of 80, the prefix keeps at most 66 bytes.
    constexpr std::size_t roomForPrefix = terminationLineCapacity - 14;  // 10 digits and CR LF at most
    std::size_t length = prefix.size() < roomForPrefix ? prefix.size() : roomForPrefix;
    std::memcpy(out, prefix.data(), length);
    length += decimalText(static_cast<unsigned>(status), out + length);
    out[length++] = '\r';
    out[length++] = '\n';
    return length;
}

}  // namespace tessarwick
