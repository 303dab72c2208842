// The diagnostic on standard error after a failed I/O call: "Runtime error N at 0x...",
// with the address of the code that failed, one line per stack frame, then an empty line.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessarwick {

// Frames a diagnostic shows at the most, and the bytes its text can take.
inline constexpr int maxDiagnosticFrames = 12;
inline constexpr std::size_t runtimeErrorTextCapacity = 320;

// Builds the diagnostic into `out` (runtimeErrorTextCapacity bytes) and answers its length.
// `frames[0]` is the failing-run function itself, `frames[1]` its caller: the code that
// failed; without a caller's frame `callerAddress` stands for it. The run is ending when
// this is needed, so nothing is allocated.
std::size_t runtimeErrorText(int status, void* const* frames, int frameCount, const void* callerAddress,
                             char* out);

// The report's last line after a failed I/O call: `prefix`, the status in decimal, CR LF,
// built into `out` (terminationLineCapacity bytes; a longer prefix is cut) at the end of
// a run, without allocating. Answers its length.
inline constexpr std::size_t terminationLineCapacity = 80;
std::size_t terminationLine(std::string_view prefix, int status, char* out);

}  // namespace tessarwick
