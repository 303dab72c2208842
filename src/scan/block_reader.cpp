#include "scan/block_reader.h"

#include <cstring>

#include "scan/scan_window.h"

namespace tessarwick {

namespace {

// The stream is read many blocks at a time into one buffer, and the logical window slides
// through it: window b is buffer bytes of blocks b and b + 1. When block b + 1 would fall
// past the buffer's end, block b moves to the front and the next blocks are read after it.
// So every block is read once, and a byte patched in a later block of the buffer is what
// the later windows see.
constexpr std::size_t bufferBlocks = maxBlocksPerRead + 1;
alignas(64) uint8_t readBuffer[bufferBlocks * blockSize];

uint64_t blockStart(int64_t block) { return static_cast<uint64_t>(block) * blockSize; }

uint64_t minimum(uint64_t a, uint64_t b) { return a < b ? a : b; }

// Past the end of the stream the window holds 00 bytes, which can never complete a header.
// Only the rest of the last block and one look-ahead block can be part of a window.
void clearBeyondData(BlockReader& reader) {
    std::size_t used = static_cast<std::size_t>(reader.bytesRead - blockStart(reader.bufferFirstBlock));
    std::size_t rest = sizeof readBuffer - used;
    std::memset(readBuffer + used, 0, rest < windowSize ? rest : windowSize);
}

}  // namespace

void startBlockReader(BlockReader& reader, platform::FileHandle file, uint64_t fileSize, bool wholeStream,
                      bool demux, std::size_t blocksPerRead) {
    if (wholeStream) platform::adviseSequentialRead(file);
    reader.bytesRead = openStreamSource(reader.source, file, fileSize, demux, readBuffer);
    const FillPlan plan = fillPlan(reader.source, blocksPerRead * blockSize, sizeof readBuffer);
    reader.bytesPerRead = plan.bytesPerFill;
    reader.bufferLimit = plan.bufferLimit;
    reader.streamEnd = reader.source.length;
    // Without /all only block 0 is searched, with block 1 as its look-ahead. With /all every
    // block is searched, the last whole block and a partial tail included; a stream whose
    // length is not known yet is read on until it ends.
    reader.readEnd = wholeStream ? reader.streamEnd : windowSize;
    if (reader.bytesRead == reader.readEnd) clearBeyondData(reader);
}

uint8_t* loadWindow(BlockReader& reader, int64_t block) {
    // The end of a stream whose length is not known becomes known when a fill reaches it.
    while (reader.bytesRead < minimum(blockStart(block + 2), reader.readEnd)) {
        std::size_t used = static_cast<std::size_t>(reader.bytesRead - blockStart(reader.bufferFirstBlock));
        if (reader.bufferLimit - used < reader.bytesPerRead || !streamCanFill(reader.source)) {
            // Keep the first half, whose bytes may already be patched, and read on after it.
            std::size_t keep = used - static_cast<std::size_t>(block - reader.bufferFirstBlock) * blockSize;
            std::memmove(readBuffer, readBuffer + (used - keep), keep);
            reader.bufferFirstBlock = block;
            used = keep;
            forgetStreamBefore(reader.source, blockStart(block));
        }
        // Never past the buffer's end: after /demux looked at an elementary stream's first
        // bytes, the reads no longer begin at a block's first byte, so the part kept at the
        // front may leave less room than one read.
        std::size_t wanted = static_cast<std::size_t>(minimum(
            minimum(reader.bytesPerRead, reader.bufferLimit - used), reader.readEnd - reader.bytesRead));
        const StreamFill fill = fillStream(reader.source, readBuffer + used, wanted);
        reader.bytesRead += fill.bytes;
        if (fill.ended) reader.readEnd = reader.streamEnd = reader.bytesRead;
        if (reader.bytesRead == reader.readEnd) clearBeyondData(reader);
    }
    if (blockStart(block + 2) > blockStart(reader.bufferFirstBlock) + sizeof readBuffer) {
        // The last block of the stream, with nothing after it: move it to the front so that
        // its look-ahead half (00 bytes) fits in the buffer.
        std::memmove(readBuffer, readBuffer + (blockStart(block) - blockStart(reader.bufferFirstBlock)),
                     blockSize);
        reader.bufferFirstBlock = block;
        clearBeyondData(reader);
    }
    return readBuffer + (blockStart(block) - blockStart(reader.bufferFirstBlock));
}

std::size_t streamBytesFrom(const BlockReader& reader, int64_t block) {
    return static_cast<std::size_t>(minimum(windowSize, reader.streamEnd - blockStart(block)));
}

}  // namespace tessarwick
