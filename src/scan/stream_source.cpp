#include "scan/stream_source.h"

#include "container/demux.h"
#include "platform/system_error_status.h"
#include "scan/scan_window.h"

namespace tessarwick {

namespace {

// The demuxer's tables are as big as the read buffer (1 MiB of input and 65536 runs),
// hence static too; one run uses one.
Demuxer demuxer;

// An ES is made in small pieces into a small part of the buffer, so that the bytes copied
// out of the packets are still in the cache when the search reaches them.
constexpr std::size_t elementaryBytesPerFill = 64 * 1024;

// A file that another program shortened during the run must not grow back: the bytes to
// be written must still lie inside it, or the run ends as after a read that came short.
void requireFileReaches(platform::FileHandle file, uint64_t end) {
    if (platform::fileSizeBytes(file) < end) platform::failRun(shortReadStatus);
}

// The file: one write from the first changed byte to the last (a header and its
// extension), at their own place, so that no byte around them that another program may
// have written meanwhile is put back to what the scan read. Bytes past the file's end
// (00 in memory only) are never written.
void writeFileBack(const ScanWindow& window, std::size_t from, const uint8_t* before, std::size_t length) {
    if (from + length > window.bytesInStream)
        length = from < window.bytesInStream ? window.bytesInStream - from : 0;
    std::size_t first = 0;
    while (first < length && before[first] == window.bytes[from + first]) ++first;
    if (first == length) return;
    std::size_t last = length - 1;
    while (before[last] == window.bytes[from + last]) --last;
    const uint64_t at = streamOffsetOf(window) + from + first;
    const std::size_t size = last + 1 - first;
    requireFileReaches(window.source->file.file, at + size);
    platform::writeAt(window.source->file.file, at, window.bytes + from + first, size);
}

// An ES: only the bytes whose value changed go back, each to every place in the file that
// holds it, so that no container byte is ever written.
void writeElementaryBack(const ScanWindow& window, std::size_t from, const uint8_t* before,
                         std::size_t length) {
    const Demuxer& d = *window.source->demuxer;
    const platform::FileHandle file = window.source->file.file;
    const uint64_t esOffset = streamOffsetOf(window) + from;
    const uint8_t* after = window.bytes + from;
    const uint64_t end = placeChangedElementaryBytes(d, file, esOffset, before, after, length, false);
    if (end == 0) return;
    requireFileReaches(file, end);
    placeChangedElementaryBytes(d, file, esOffset, before, after, length, true);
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
            writeFileBack(window, from, before, length);
            return;
        case StreamKind::elementary:
            writeElementaryBack(window, from, before, length);
            return;
    }
}

}  // namespace tessarwick
