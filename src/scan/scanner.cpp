#include "scan/scanner.h"

#include <cstring>

#include "scan/block_reader.h"
#include "scan/extension_fields.h"
#include "scan/header_fields.h"
#include "scan/scan_window.h"
#include "scan/sequence_header.h"
#include "scan/start_code_search.h"

namespace tessarwick {

namespace {

// The most bytes after a header's first byte that its handlers may change: the header and
// the sequence extension up to 206 bytes on, with the extension's bytes 6 to 9.
constexpr std::size_t patchReach = 256;

// Searches the window's first half; answers false once the scan must stop (without /all,
// after the first accepted header).
bool scanFirstHalf(ScanWindow& window, ScanRun& run) {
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
        // An interruption stops the run here, between two headers: each header and its
        // extension are reported and written back whole or not at all.
        if (platform::interruptionRequested()) {
            run.interrupted = true;
            return false;
        }
        // The bytes the handlers may change are kept as they were, so that the write-back
        // can tell which of them changed.
        uint8_t before[patchReach];
        const std::size_t reach = windowSize - position < patchReach ? windowSize - position : patchReach;
        std::memcpy(before, window.bytes + position, reach);
        HeaderPatchState state;
        processSequenceHeader(window, position, run, state);
        processSequenceExtension(window, position, nextStartDistance, run, state);
        if (state.headerChanged || state.extensionChanged) {
            writeStreamBack(window, position, before, reach);
            run.fileWritten = true;
        }
        if (!run.request.patchAll) return false;
        // The rest of the header's fixed part cannot begin another header.
        position += 12;
    }
}

}  // namespace

uint64_t scanVideoFile(platform::FileHandle file, uint64_t startSizeBytes, ScanRun& run,
                       std::size_t blocksPerRead) {
    if (blocksPerRead < 1) blocksPerRead = 1;
    if (blocksPerRead > maxBlocksPerRead) blocksPerRead = maxBlocksPerRead;

    BlockReader reader;
    startBlockReader(reader, file, startSizeBytes, run.request.patchAll, run.request.demux, blocksPerRead);

    for (int64_t block = 0;
         static_cast<uint64_t>(block) * blockSize < reader.readEnd && (block == 0 || run.request.patchAll);
         ++block) {
        if (platform::interruptionRequested()) {
            run.interrupted = true;
            break;
        }
        ScanWindow window;
        window.bytes = loadWindow(reader, block);
        window.firstBlock = block;
        window.source = &reader.source;
        if (streamOffsetOf(window) >= reader.streamEnd && block != 0) break;  // the stream ended before it
        window.bytesInStream = streamBytesFrom(reader, block);
        if (run.progress != nullptr && block % progressBlockInterval == 0)
            updateProgress(*run.progress, fileOffsetOf(window, 0), run.counters);
        if (!scanFirstHalf(window, run)) break;
    }

    // A run that ends with 0 has its patches on the disk, not only in the system's cache.
    if (run.fileWritten) platform::flushVideoFile(file);
    uint64_t fileSizeBytes = platform::fileSizeBytes(file);
    platform::closeVideoFile(file);
    return fileSizeBytes;
}

}  // namespace tessarwick
