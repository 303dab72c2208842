// The fill loop: input chunks in, ES bytes and their runs out.
#include "container/demux.h"

#include <algorithm>
#include <cstring>

#include "container/program_stream.h"
#include "container/transport_stream.h"

namespace tessarwick {

// Short input is topped up by moving the unparsed tail to input[0] and appending one piece of at
// most inputChunkBytes. The answer can still be below `need` when readNextPiece returns fewer
// bytes than were asked for.
std::size_t ensureInput(Demuxer& d, std::size_t need) {
    std::size_t available = d.inputEnd - d.position;
    if (available >= need || d.fileRead == d.fileEnd) return available;
    // This must run before the memmove, while the input still sits at its old positions.
    stashLastVideoPayload(d);
    // The unparsed tail (shorter than any header) moves to the front; the next chunk
    // follows it.
    std::memmove(d.input, d.input + d.position, available);
    // This keeps input[0] equal to file byte inputFileOffset. For example, with offset 0, position
    // 262000 and 144 bytes left, the tail's first byte, file byte 262000, becomes input[0].
    d.inputFileOffset += d.position;
    d.position = 0;
    d.inputEnd = available;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<uint64_t>(inputChunkBytes, d.fileEnd - d.fileRead));
    // Only the bytes that actually arrived are counted, in both fileRead and inputEnd.
    const std::size_t arrived = readNextPiece(*d.read, d.input + d.inputEnd, wanted);
    d.fileRead += arrived;
    d.inputEnd += arrived;
    return d.inputEnd - d.position;
}

// Output room limits the copy, and each copied piece gets a run of its own. runCount is not
// checked here; the fill loop's runsLeft check before each step stands in for it.
std::size_t emitElementary(Demuxer& d, std::size_t index, std::size_t length) {
    const std::size_t room = d.outputCapacity - d.outputUsed;
    const std::size_t taken = length < room ? length : room;
    if (taken == 0) return 0;
    std::memcpy(d.output + d.outputUsed, d.input + index, taken);
    d.runs[d.runCount++] = {d.esProduced, d.inputFileOffset + index, static_cast<uint32_t>(taken)};
    d.outputUsed += taken;
    d.esProduced += taken;
    return taken;
}

void addRepeatRun(Demuxer& d, uint64_t esOffset, uint64_t fileOffset, uint64_t length) {
    // Repeats never take the runs that the window's own bytes may need.
    if (length == 0 || d.runCount + runsReservedForWindow >= maxRuns) return;
    d.runs[d.runCount++] = {esOffset, fileOffset, static_cast<uint32_t>(length)};
}

void startDemux(Demuxer& d, const ContainerLayout& layout, ForwardRead& read, uint64_t fileSize,
                const uint8_t* head, std::size_t headLength) {
    d.layout = layout;
    d.read = &read;
    d.fileEnd = fileSize;
    d.fileRead = headLength;
    std::memcpy(d.input, head, headLength);
    d.inputFileOffset = 0;
    // A transport stream is parsed from its first sync byte, so any bytes before it are never
    // parsed.
    d.position = layout.kind == ContainerKind::transportStream ? layout.firstSync : 0;
    d.inputEnd = headLength;
    d.esProduced = 0;
    d.runCount = 0;
    d.parse = {};
}

bool runTableHasRoom(const Demuxer& d) { return runsLeft(d) > 0; }

// outputUsed restarts at each fill, while esProduced keeps counting across fills. `ended` is set
// only when a step reports that the file is used up.
FillOutcome fillElementaryStream(Demuxer& d, uint8_t* destination, std::size_t capacity) {
    d.output = destination;
    d.outputCapacity = capacity;
    d.outputUsed = 0;
    FillOutcome outcome;
    while (d.outputUsed < d.outputCapacity && runTableHasRoom(d)) {
        const bool more =
            d.layout.kind == ContainerKind::programStream ? programStreamStep(d) : transportStreamStep(d);
        if (!more) {
            outcome.ended = true;
            break;
        }
    }
    outcome.bytes = d.outputUsed;
    return outcome;
}

void dropRunsBefore(Demuxer& d, uint64_t esOffset) {
    std::size_t first = 0;
    while (first < d.runCount && d.runs[first].esOffset + d.runs[first].length <= esOffset) ++first;
    std::memmove(d.runs, d.runs + first, (d.runCount - first) * sizeof(ElementaryRun));
    d.runCount -= first;
}

namespace {

// The first run that ends after `esOffset`. Run ends never decrease along the table.
std::size_t firstRunEndingAfter(const Demuxer& d, uint64_t esOffset) {
    const ElementaryRun* found = std::upper_bound(
        d.runs, d.runs + d.runCount, esOffset,
        [](uint64_t offset, const ElementaryRun& run) { return offset < run.esOffset + run.length; });
    return static_cast<std::size_t>(found - d.runs);
}

}  // namespace

uint64_t fileOffsetOfElementary(const Demuxer& d, uint64_t esOffset) {
    std::size_t i = firstRunEndingAfter(d, esOffset);
    if (i == d.runCount || d.runs[i].esOffset > esOffset) return esOffset;  // not held: cannot happen
    // For example, with the run {1000, 5188, 184} and ES byte 1010, the answer is file offset
    // 5198.
    return d.runs[i].fileOffset + (esOffset - d.runs[i].esOffset);
}

uint64_t placeChangedElementaryBytes(const Demuxer& d, platform::FileHandle file, uint64_t esOffset,
                                     const uint8_t* before, const uint8_t* after, std::size_t length,
                                     bool writing) {
    uint64_t fileEnd = 0;
    std::size_t i = 0;
    // Each stretch of consecutive differing bytes is handled as one span, which is split across
    // every run that overlaps it. A repeat run makes the same bytes land at a second file place.
    while (i < length) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < length && before[end] != after[end]) ++end;
        // ES bytes [i, end) changed: each piece of them that a run places in the file.
        const uint64_t changedFrom = esOffset + i;
        const uint64_t changedTo = esOffset + end;
        for (std::size_t r = firstRunEndingAfter(d, changedFrom);
             r < d.runCount && d.runs[r].esOffset < changedTo; ++r) {
            const ElementaryRun& run = d.runs[r];
            const uint64_t from = std::max(changedFrom, run.esOffset);
            const uint64_t to = std::min(changedTo, run.esOffset + run.length);
            if (from >= to) continue;
            const uint64_t at = run.fileOffset + (from - run.esOffset);
            // fileEnd is tracked even when not writing. For example, with the run {0, 4, 184},
            // esOffset 0 and bytes 10 and 11 changed, the bytes go to file 14 and 15 and the
            // answer is 16.
            fileEnd = std::max(fileEnd, at + (to - from));
            if (writing)
                platform::writeAt(file, at, after + (from - esOffset), static_cast<std::size_t>(to - from));
        }
        i = end;
    }
    return fileEnd;
}

}  // namespace tessarwick
