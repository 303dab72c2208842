#include "scan/stream_source.h"

#include "container/demux.h"
#include "scan/scan_window.h"

namespace tessarwick {

namespace {

// The demuxer's tables are as big as the read buffer (1 MiB of input and 65536 runs),
// hence static too; one run uses one.
Demuxer demuxer;

// An ES is made in small pieces into a small part of the buffer, so that the bytes copied
// out of the packets are still in the cache when the search reaches them.
constexpr std::size_t elementaryBytesPerFill = 64 * 1024;

// The file: the whole window goes back, at its own place. A write-back never makes the
// file longer than it was, so the 00 bytes past its end stay in memory.
void writeFileBack(const ScanWindow& window) {
    platform::writeAt(window.source->file.file, streamOffsetOf(window), window.bytes, window.bytesInStream);
}

// An ES: only the bytes whose value changed go back, each to every place in the file that
// holds it, so that no container byte is ever written.
void writeElementaryBack(const ScanWindow& window, std::size_t from, const uint8_t* before,
                         std::size_t length) {
    writeChangedElementaryBytes(*window.source->demuxer, window.source->file.file,
                                streamOffsetOf(window) + from, before, window.bytes + from, length);
}

}  // namespace

std::size_t openStreamSource(StreamSource& source, platform::FileHandle file, uint64_t fileSize, bool demux,
                             uint8_t* buffer) {
    source = StreamSource{};
    source.file.file = file;
    source.length = fileSize;
    if (!demux) return 0;
    const std::size_t probed = readNextPiece(source.file, buffer, containerProbeBytes);
    const ContainerLayout layout = detectContainer(buffer, probed, fileSize);
    if (layout.kind == ContainerKind::elementary) return probed;  // scanned as it is
    startDemux(demuxer, layout, source.file, fileSize, buffer, probed);
    source.kind = StreamKind::elementary;
    source.demuxer = &demuxer;
    source.length = unknownStreamLength;  // known once a fill reaches its end
    return 0;
}

FillPlan fillPlan(const StreamSource& source, std::size_t bytesPerRead, std::size_t bufferSize) {
    if (source.kind == StreamKind::file) return {bytesPerRead, bufferSize};
    const std::size_t bytesPerFill =
        bytesPerRead < elementaryBytesPerFill ? bytesPerRead : elementaryBytesPerFill;
    return {bytesPerFill, 2 * blockSize + 2 * bytesPerFill};
}

StreamFill fillStream(StreamSource& source, uint8_t* destination, std::size_t capacity) {
    if (source.kind == StreamKind::file) return {readNextPiece(source.file, destination, capacity), false};
    const FillOutcome fill = fillElementaryStream(*source.demuxer, destination, capacity);
    return {fill.bytes, fill.ended};
}

bool streamCanFill(const StreamSource& source) {
    return source.kind == StreamKind::file || runTableHasRoom(*source.demuxer);
}

void forgetStreamBefore(StreamSource& source, uint64_t streamOffset) {
    if (source.kind == StreamKind::elementary) dropRunsBefore(*source.demuxer, streamOffset);
}

uint64_t fileOffsetOfStream(const StreamSource& source, uint64_t streamOffset) {
    return source.kind == StreamKind::file ? streamOffset
                                           : fileOffsetOfElementary(*source.demuxer, streamOffset);
}

void writeStreamBack(const ScanWindow& window, std::size_t from, const uint8_t* before, std::size_t length) {
    switch (window.source->kind) {
        case StreamKind::file:
            writeFileBack(window);
            return;
        case StreamKind::elementary:
            writeElementaryBack(window, from, before, length);
            return;
    }
}

}  // namespace tessarwick
