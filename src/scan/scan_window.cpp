#include "scan/scan_window.h"

#include <cstring>

#include "container/demux.h"
#include "scan/extension_fields.h"
#include "scan/header_fields.h"
#include "scan/sequence_header.h"
#include "scan/start_code_search.h"

namespace tessarwick {

namespace {

// The file is read many blocks at a time into one buffer, and the logical window slides
// through it: window b is buffer bytes of blocks b and b + 1. When block b + 1 would fall
// past the buffer's end, block b moves to the front and the next blocks are read after it.
// So every block is read once, and a byte patched in a later block of the buffer is what
// the later windows see.
constexpr std::size_t bufferBlocks = maxBlocksPerRead + 1;
alignas(64) uint8_t readBuffer[bufferBlocks * blockSize];

// With /demux on a program or transport stream, the scan walks the video stream's
// elementary stream (ES) instead of the file: readBuffer then holds ES bytes, which the
// demuxer takes out of the file's packets. Its tables are as big as the read buffer,
// hence static too.
Demuxer demuxer;

// The part of the scanned stream (the file, or its ES) that lives in readBuffer, and how
// far reading has come.
struct ReadState {
    platform::FileHandle file;
    Demuxer* demuxer = nullptr;  // null: the file itself is scanned
    uint64_t readEnd = 0;        // bytes of the stream that the scan reads at all
    uint64_t streamEnd = 0;      // the stream's length, once known
    std::size_t bytesPerRead = 0;
    std::size_t bufferLimit = sizeof readBuffer;  // buffer bytes in use at most
    int64_t bufferFirstBlock = 0;                 // the block at buffer byte 0
    uint64_t bytesRead = 0;                       // stream bytes read so far, from offset 0
    int pendingFailure = 0;                       // a read failed: status that ends the run
};

constexpr uint64_t unknownLength = UINT64_MAX;
constexpr std::size_t elementaryBytesPerFill = 64 * 1024;

uint64_t blockStart(int64_t block) { return static_cast<uint64_t>(block) * blockSize; }

uint64_t minimum(uint64_t a, uint64_t b) { return a < b ? a : b; }

// Past the end of the file the window holds 00 bytes, which can never complete a header.
// Only the rest of the last block and one look-ahead block can be part of a window.
void clearBeyondData(ReadState& state) {
    std::size_t used = static_cast<std::size_t>(state.bytesRead - blockStart(state.bufferFirstBlock));
    std::size_t rest = sizeof readBuffer - used;
    std::memset(readBuffer + used, 0, rest < windowSize ? rest : windowSize);
}

// Makes sure blocks b and b + 1 are in the buffer as far as the file has them; ends the
// run if a read failed before the look-ahead block arrived whole.
uint8_t* loadWindow(ReadState& state, int64_t block) {
    // The end of an ES becomes known only when a fill reaches it.
    while (state.bytesRead < minimum(blockStart(block + 2), state.readEnd)) {
        if (state.pendingFailure != 0) platform::failRun(state.pendingFailure);
        std::size_t used = static_cast<std::size_t>(state.bytesRead - blockStart(state.bufferFirstBlock));
        if (state.bufferLimit - used < state.bytesPerRead ||
            (state.demuxer != nullptr && !runTableHasRoom(*state.demuxer))) {
            // Keep the first half, whose bytes may already be patched, and read on after it.
            std::size_t keep = used - static_cast<std::size_t>(block - state.bufferFirstBlock) * blockSize;
            std::memmove(readBuffer, readBuffer + (used - keep), keep);
            state.bufferFirstBlock = block;
            used = keep;
            if (state.demuxer != nullptr) dropRunsBefore(*state.demuxer, blockStart(block));
        }
        // Never past the buffer's end: after /demux looked at an elementary stream's first
        // bytes, the reads no longer begin at a block's first byte, so the part kept at the
        // front may leave less room than one read.
        std::size_t wanted = static_cast<std::size_t>(
            minimum(minimum(state.bytesPerRead, state.bufferLimit - used), state.readEnd - state.bytesRead));
        if (state.demuxer != nullptr) {
            FillOutcome fill = fillElementaryStream(*state.demuxer, readBuffer + used, wanted);
            state.bytesRead += fill.bytes;
            if (fill.ended) state.readEnd = state.streamEnd = state.bytesRead;
        } else {
            platform::ReadOutcome outcome = platform::readFully(state.file, readBuffer + used, wanted);
            state.bytesRead += outcome.bytesRead;
            state.pendingFailure = outcome.failureStatus;
        }
        if (state.bytesRead == state.readEnd) clearBeyondData(state);
    }
    if (blockStart(block + 2) > blockStart(state.bufferFirstBlock) + sizeof readBuffer) {
        // The last block of the file, with nothing after it: move it to the front so that
        // its look-ahead half (00 bytes) fits in the buffer.
        std::memmove(readBuffer, readBuffer + (blockStart(block) - blockStart(state.bufferFirstBlock)),
                     blockSize);
        state.bufferFirstBlock = block;
        clearBeyondData(state);
    }
    return readBuffer + (blockStart(block) - blockStart(state.bufferFirstBlock));
}

// The most bytes after a header's first byte that its handlers may change: the header and
// the sequence extension up to 206 bytes on, with the extension's bytes 6 to 9.
constexpr std::size_t patchReach = 256;

// Searches the window's first half; answers false once the scan must stop (without /all,
// after the first accepted header).
bool scanFirstHalf(ScanWindow& window, ScanRun& run, platform::FileHandle file) {
    std::size_t position = 0;
    for (;;) {
        position = findSequenceHeaderCode(window.bytes, position, blockSize);
        if (position >= blockSize) return true;
        SequenceHeaderFields fields;
        uint16_t nextStartDistance = 0;
        if (!testSequenceHeader(window.bytes, position, fields, nextStartDistance)) {
            ++position;
            continue;
        }
        // In an ES the bytes before the patch are kept, so that only the changed ones go
        // back to the file, each at its own place.
        uint8_t before[patchReach];
        const std::size_t reach = windowSize - position < patchReach ? windowSize - position : patchReach;
        if (window.demuxer != nullptr) std::memcpy(before, window.bytes + position, reach);
        HeaderPatchState state;
        processSequenceHeader(window, position, fields, run, state);
        processSequenceExtension(window, position, nextStartDistance, run, state);
        if (state.headerChanged || state.extensionChanged) {
            if (window.demuxer != nullptr) {
                writeChangedElementaryBytes(*window.demuxer, file, blockStart(window.firstBlock) + position,
                                            before, window.bytes + position, reach);
            } else {
                platform::writeAt(file, blockStart(window.firstBlock), window.bytes, window.bytesInStream);
            }
        }
        if (!run.request.patchAll) return false;
        // The rest of the header's fixed part cannot begin another header.
        position += 12;
    }
}

// With /demux, reads the file's first bytes and, for a program or transport stream, hands
// the file to the demuxer; an elementary stream is scanned as it is, so those bytes stay
// in the read buffer as the start of the stream.
void startReading(ReadState& state, uint64_t startSizeBytes, const PatchRequest& request) {
    state.streamEnd = startSizeBytes;
    if (!request.demux) return;
    const std::size_t probe = static_cast<std::size_t>(minimum(containerProbeBytes, state.readEnd));
    platform::ReadOutcome outcome = platform::readFully(state.file, readBuffer, probe);
    const ContainerLayout layout = detectContainer(readBuffer, outcome.bytesRead, startSizeBytes);
    if (layout.kind == ContainerKind::elementary) {
        state.bytesRead = outcome.bytesRead;
        state.pendingFailure = outcome.failureStatus;
        if (state.bytesRead == state.readEnd) clearBeyondData(state);
        return;
    }
    startDemux(demuxer, layout, state.file, startSizeBytes, readBuffer, outcome.bytesRead,
               outcome.failureStatus);
    state.demuxer = &demuxer;
    // Small pieces in a small part of the buffer keep the ES in the cache from the copy out
    // of the packets to the search.
    if (state.bytesPerRead > elementaryBytesPerFill) state.bytesPerRead = elementaryBytesPerFill;
    state.bufferLimit = 2 * blockSize + 2 * state.bytesPerRead;
    state.streamEnd = unknownLength;
    // The ES is read on until it ends (with /all) or until it fills the first window.
    state.readEnd = request.patchAll ? unknownLength : windowSize;
}

}  // namespace

uint64_t fileOffsetOf(const ScanWindow& window, std::size_t windowOffset) {
    const uint64_t streamOffset = blockStart(window.firstBlock) + windowOffset;
    return window.demuxer != nullptr ? fileOffsetOfElementary(*window.demuxer, streamOffset) : streamOffset;
}

uint64_t scanVideoFile(platform::FileHandle file, uint64_t startSizeBytes, ScanRun& run,
                       std::size_t blocksPerRead) {
    if (blocksPerRead < 1) blocksPerRead = 1;
    if (blocksPerRead > maxBlocksPerRead) blocksPerRead = maxBlocksPerRead;

    ReadState state;
    state.file = file;
    state.bytesPerRead = blocksPerRead * blockSize;
    // Without /all only block 0 is searched, with block 1 as its look-ahead. With /all every
    // block is searched, the last whole block and a partial tail included.
    state.readEnd = run.request.patchAll ? startSizeBytes : windowSize;
    if (run.request.patchAll) platform::adviseSequentialRead(file);
    startReading(state, startSizeBytes, run.request);

    for (int64_t block = 0; blockStart(block) < state.readEnd && (block == 0 || run.request.patchAll);
         ++block) {
        ScanWindow window;
        window.bytes = loadWindow(state, block);
        window.firstBlock = block;
        window.demuxer = state.demuxer;
        if (blockStart(block) >= state.streamEnd && block != 0) break;  // the ES ended before it
        // A write-back never makes the file longer than it was.
        window.bytesInStream =
            static_cast<std::size_t>(minimum(windowSize, state.streamEnd - blockStart(block)));
        if (!scanFirstHalf(window, run, file)) break;
    }

    uint64_t fileSizeBytes = platform::fileSizeBytes(file);
    platform::closeVideoFile(file);
    return fileSizeBytes;
}

}  // namespace tessarwick
