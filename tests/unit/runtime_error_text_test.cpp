#include "platform/runtime_error_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tessarwick {
namespace {

void* address(uintptr_t value) { return reinterpret_cast<void*>(value); }

std::string textOf(int status, void* const* frames, int frameCount, const void* callerAddress) {
    char out[runtimeErrorTextCapacity];
    return std::string(out, runtimeErrorText(status, frames, frameCount, callerAddress, out));
}

TEST(RuntimeErrorText, NamesTheStatusAndTheCallerThenEveryFrameAndAnEmptyLine) {
    void* frames[] = {address(0x1000), address(0x401A2B), address(0x7FFF00C0FFEE)};
    EXPECT_EQ(textOf(160, frames, 3, address(0xDEAD)),
              "Runtime error 160 at 0x0000000000401A2B\n"
              "  0x0000000000401A2B\n"
              "  0x00007FFF00C0FFEE\n"
              "\n");
}

TEST(RuntimeErrorText, WithoutTheCallersFrameTheGivenAddressStandsForIt) {
    void* frames[] = {address(0x1000)};
    EXPECT_EQ(textOf(5, frames, 1, address(0xABCDEF)), "Runtime error 5 at 0x0000000000ABCDEF\n\n");
    EXPECT_EQ(textOf(101, nullptr, 0, address(0x10)), "Runtime error 101 at 0x0000000000000010\n\n");
}

// The text is built in a fixed buffer, so an overflow would be undefined behaviour before
// the length check below could see it; the sanitize preset's AddressSanitizer is what
// catches one.
TEST(RuntimeErrorText, TheLongestTextFitsItsBuffer) {
    void* frames[maxDiagnosticFrames + 4];
    for (auto& frame : frames) frame = address(UINTPTR_MAX);
    const std::string text = textOf(2147483647, frames, maxDiagnosticFrames + 4, nullptr);
    EXPECT_LE(text.size(), runtimeErrorTextCapacity);
    EXPECT_EQ(text.rfind("Runtime error 2147483647 at 0xFFFFFFFFFFFFFFFF\n", 0), 0u);
    // The caller's line, one line per frame after the first, the empty line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + (maxDiagnosticFrames - 1) + 1);
}

}  // namespace
}  // namespace tessarwick
