// The walk over the video file: a logical window of two 4096-byte blocks, the block under
// search in its first half and the next block as look-ahead in its second half. The scan's
// chief header: the window, and (through scanner.h) the scan itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "scan/scan_run.h"
#include "scan/scanner.h"  // the scan itself, for whoever includes the chief header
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

}  // namespace tessarwick
