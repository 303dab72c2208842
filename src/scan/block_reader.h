// The scanned stream read many blocks at a time into one buffer, through which the
// scanner's window slides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "scan/stream_source.h"

namespace tessarwick {

// The part of the stream that lives in the read buffer, and how far reading has come. A
// reader stays where it was started: with /demux the demuxer reads through its source's file.
struct BlockReader {
    StreamSource source;
    uint64_t readEnd = 0;    // bytes of the stream that the scan reads at all
    uint64_t streamEnd = 0;  // the stream's length, once known
    std::size_t bytesPerRead = 0;
    std::size_t bufferLimit = 0;   // buffer bytes in use at most
    int64_t bufferFirstBlock = 0;  // the block at buffer byte 0
    uint64_t bytesRead = 0;        // stream bytes read so far, from offset 0
};

// Starts reading the open video file of `fileSize` bytes: the whole stream with `wholeStream`
// (/all), else only the first window; through its container with `demux`.
void startBlockReader(BlockReader& reader, platform::FileHandle file, uint64_t fileSize, bool wholeStream,
                      bool demux, std::size_t blocksPerRead);

// Makes sure blocks `block` and `block` + 1 are in the buffer as far as the stream has
// them, and answers where block `block` begins there. Bytes past the stream's end read as
// 00. Ends the run if a read failed before the look-ahead block arrived whole.
uint8_t* loadWindow(BlockReader& reader, int64_t block);

// The window bytes from block `block` on that exist in the stream.
std::size_t streamBytesFrom(const BlockReader& reader, int64_t block);

}  // namespace tessarwick
