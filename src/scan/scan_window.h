// The walk over the video file: a logical window of two 4096-byte blocks, the block under
// search in its first half and the next block as look-ahead in its second half.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "scan/scan_run.h"
#include "scan/stream_source.h"

namespace tessarwick {

inline constexpr std::size_t blockSize = 4096;
inline constexpr std::size_t windowSize = 2 * blockSize;

// Window byte i is byte firstBlock * 4096 + i of the scanned stream: the file, or with
// /demux the video stream taken out of a program or transport stream. The bytes past the
// stream's end are 00 in memory only. `bytes` points into the block reader's buffer.
struct ScanWindow {
    uint8_t* bytes = nullptr;
    int64_t firstBlock = 0;
    std::size_t bytesInStream = windowSize;  // window bytes that exist in the stream
    const StreamSource* source = &fileItself;
};

// The stream offset of window byte 0.
inline uint64_t streamOffsetOf(const ScanWindow& window) {
    return static_cast<uint64_t>(window.firstBlock) * blockSize;
}

// The file offset of window byte `windowOffset`.
inline uint64_t fileOffsetOf(const ScanWindow& window, std::size_t windowOffset) {
    return fileOffsetOfStream(*window.source, streamOffsetOf(window) + windowOffset);
}

// Blocks per read: 256 blocks (1 MiB) in a run; 1 gives one read per block.
inline constexpr std::size_t defaultBlocksPerRead = 256;
inline constexpr std::size_t maxBlocksPerRead = 256;

// Scans (and patches) the open video file of `startSizeBytes` bytes, closes it and
// answers its size in bytes measured after the scan.
uint64_t scanVideoFile(platform::FileHandle file, uint64_t startSizeBytes, ScanRun& run,
                       std::size_t blocksPerRead = defaultBlocksPerRead);

}  // namespace tessarwick
