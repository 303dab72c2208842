// The scanner proper: the window slides block by block over the stream; in each window's
// first half every sequence header code is tested, and each accepted header is reported,
// patched and written back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "scan/scan_run.h"

namespace tessarwick {

// Blocks per read: 256 blocks (1 MiB) in a run; 1 gives one read per block.
inline constexpr std::size_t defaultBlocksPerRead = 256;
inline constexpr std::size_t maxBlocksPerRead = 256;

// Scans (and patches) the open video file of `startSizeBytes` bytes, closes it and
// answers its size in bytes measured after the scan.
uint64_t scanVideoFile(platform::FileHandle file, uint64_t startSizeBytes, ScanRun& run,
                       std::size_t blocksPerRead = defaultBlocksPerRead);

}  // namespace tessarwick
