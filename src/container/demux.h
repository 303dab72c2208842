// Reading through a program or transport stream: the video stream's payload bytes (the
// elementary stream, ES) in file order, and where each of them lives in the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/container_detect.h"
#include "container/program_stream.h"
#include "container/transport_stream.h"
#include "platform/forward_read.h"
#include "platform/platform.h"

namespace tessarwick {

// ES bytes [esOffset, esOffset + length) are the file's bytes from fileOffset on. A
// repeated transport packet adds a second run over the same ES bytes.
struct ElementaryRun {
    uint64_t esOffset;
    uint64_t fileOffset;
    uint32_t length;
};

// The file is read in pieces small enough that a piece is still in the cache when its packets
// are taken apart.
inline constexpr std::size_t inputChunkBytes = 256 * 1024;
inline constexpr std::size_t inputCarryBytes = 1024;
inline constexpr std::size_t maxRuns = 65536;
// Runs kept free of repeat runs, so that dropping what lies before the scan window
// always leaves room for new runs.
inline constexpr std::size_t runsReservedForWindow = 8192 + 4;

// Where the reader of the run's container has come to; a run starts from `= {}`.
struct ParseState {
    ProgramStreamState program;
    TransportStreamState transport;
};

struct Demuxer {
    ContainerLayout layout;
    ForwardRead* read = nullptr;  // the video file, read on from where the container's probe ended
    uint64_t fileEnd = 0;         // bytes the run reads at most: the size at the start
    uint64_t fileRead = 0;        // bytes read from offset 0 so far

    // input[0] is file byte inputFileOffset; bytes [position, inputEnd) are not parsed yet.
    uint8_t input[inputCarryBytes + inputChunkBytes];
    uint64_t inputFileOffset = 0;
    std::size_t position = 0;
    std::size_t inputEnd = 0;

    // Where the current fill puts ES bytes.
    uint8_t* output = nullptr;
    std::size_t outputCapacity = 0;
    std::size_t outputUsed = 0;
    uint64_t esProduced = 0;  // ES bytes made so far: the ES offset of the next one

    // The runs of the ES bytes that the scan has not left behind, in ES order.
    ElementaryRun runs[maxRuns];
    std::size_t runCount = 0;

    ParseState parse;
};

// Starts reading the container; `head` holds the file's first `headLength` bytes, which
// `read` has already read. The demuxer reads on through `read`, which must outlive it.
void startDemux(Demuxer& demuxer, const ContainerLayout& layout, ForwardRead& read, uint64_t fileSize,
                const uint8_t* head, std::size_t headLength);

struct FillOutcome {
    std::size_t bytes = 0;
    bool ended = false;  // the file is used up: no ES byte follows
};

// Appends up to `capacity` ES bytes at `destination`, with their runs; fewer when the
// run table is full. Ends the run when a read failed before the bytes were needed.
FillOutcome fillElementaryStream(Demuxer& demuxer, uint8_t* destination, std::size_t capacity);

// Forgets the runs of ES bytes before `esOffset`, which the scan has left behind.
void dropRunsBefore(Demuxer& demuxer, uint64_t esOffset);

// True when a fill could add a run.
bool runTableHasRoom(const Demuxer& demuxer);

// The file offset of ES byte `esOffset`, which must be held in the run table.
uint64_t fileOffsetOfElementary(const Demuxer& demuxer, uint64_t esOffset);

// The ES bytes [esOffset, esOffset + length) whose value differs between `before` and
// `after`, at every place in the file that holds them: with `writing` they are written
// there (nothing else is); either way the answer is the file offset just past the last of
// them, 0 when none changed.
uint64_t placeChangedElementaryBytes(const Demuxer& demuxer, platform::FileHandle file, uint64_t esOffset,
                                     const uint8_t* before, const uint8_t* after, std::size_t length,
                                     bool writing);

// For the readers of the two containers.

// How many more runs a fill may add.
inline std::size_t runsLeft(const Demuxer& demuxer) {
    return demuxer.runCount + 1 < maxRuns ? maxRuns - 1 - demuxer.runCount : 0;
}

// Makes at least `need` unparsed bytes available, reading on when fewer are left and the
// file has more; answers how many are available (fewer only at the end of the file).
std::size_t ensureInput(Demuxer& demuxer, std::size_t need);

// Copies up to `length` ES bytes from input byte `index` to the output with their run;
// answers how many fitted.
std::size_t emitElementary(Demuxer& demuxer, std::size_t index, std::size_t length);

// Records that the ES bytes [esOffset, esOffset + length) are also at `fileOffset`.
void addRepeatRun(Demuxer& demuxer, uint64_t esOffset, uint64_t fileOffset, uint64_t length);

}  // namespace tessarwick
