// Reading through a program or transport stream: the video stream's payload bytes (the
// elementary stream, ES) in file order, and where each of them lives in the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tessarwick {

enum class ContainerKind : uint8_t {
    elementary,      // no container: the file is the stream
    programStream,   // MPEG-1 system stream or MPEG-2 program stream (packs, 00 00 01 BA)
    transportStream  // 188-byte packets, or 192 with a 4-byte prefix (M2TS)
};

struct ContainerLayout {
    ContainerKind kind = ContainerKind::elementary;
    std::size_t packetSpacing = 0;  // transport streams: 188 or 192
    std::size_t firstSync = 0;      // transport streams: offset of the first sync byte
};

// Bytes at the start of a file that tell its container apart.
inline constexpr std::size_t containerProbeBytes = 1024;

// Looks at the first bytes of a file of `fileSize` bytes (`length` of them at hand).
ContainerLayout detectContainer(const uint8_t* head, std::size_t length, uint64_t fileSize);

// ES bytes [esOffset, esOffset + length) are the file's bytes from fileOffset on. A
// repeated transport packet adds a second run over the same ES bytes.
struct ElementaryRun {
    uint64_t esOffset;
    uint64_t fileOffset;
    uint32_t length;
};

inline constexpr std::size_t inputChunkBytes = 1024 * 1024;
inline constexpr std::size_t inputCarryBytes = 1024;
inline constexpr std::size_t maxRuns = 65536;
// Runs kept free of repeat runs, so that dropping what lies before the scan window
// always leaves room for new runs.
inline constexpr std::size_t runsReservedForWindow = 8192 + 4;

// A PSI section (PAT or PMT) being put together from the payloads of several packets.
struct SectionAssembly {
    uint8_t bytes[1024 + 188];
    std::size_t have = 0;
    std::size_t need = 0;  // 3 + section_length once the first three bytes are in
    bool active = false;
};

// One video packet of a transport stream as far as a repeat of it must know it.
struct LastVideoPacket {
    bool valid = false;
    uint8_t continuityCounter = 0;
    const uint8_t* payload = nullptr;  // into the input buffer, or into `stash`
    std::size_t payloadLength = 0;
    uint64_t payloadFileOffset = 0;
    uint64_t esOffset = 0;  // the ES bytes it added
    uint64_t esFileOffset = 0;
    uint64_t esLength = 0;
    uint8_t stash[188];
};

enum class ProgramState : uint8_t {
    expectStartCode,
    videoPayload,          // `remaining` bytes of the video stream's PES payload
    videoToNextStartCode,  // a video PES packet of length 0: up to 00 00 01 B9..FF
    skip,                  // `remaining` bytes that are not ES
};

inline constexpr uint16_t noPid = 0xFFFF;

struct Demuxer {
    ContainerLayout layout;
    platform::FileHandle file;
    uint64_t fileEnd = 0;   // bytes the run reads at most: the size at the start
    uint64_t fileRead = 0;  // bytes read from offset 0 so far
    int pendingFailure = 0;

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

    // The runs of the ES bytes from `runsFrom` on, in ES order.
    ElementaryRun runs[maxRuns];
    std::size_t runCount = 0;

    // Program streams.
    ProgramState programState = ProgramState::expectStartCode;
    uint64_t remaining = 0;
    int videoStreamId = -1;

    // Transport streams.
    uint16_t pmtPid = noPid;
    uint16_t videoPid = noPid;
    bool videoPidFixed = false;
    SectionAssembly pat;
    SectionAssembly pmt;
    int patContinuity = -1;
    int pmtContinuity = -1;
    bool inPes = false;  // inside a PES packet that began with 00 00 01
    uint8_t pesHeader[9];
    std::size_t pesHeaderHave = 0;    // PES header bytes seen (first 9 kept)
    std::size_t pesHeaderLength = 0;  // 9 + PES_header_data_length, once known
    bool pesBounded = false;          // PES_packet_length was not 0
    uint64_t pesPayloadLeft = 0;      // ES bytes left in a bounded PES packet
    LastVideoPacket lastVideo;
    // A packet payload that the last fill had no room for.
    std::size_t pendingIndex = 0;
    std::size_t pendingLength = 0;
};

// Starts reading the container; `head` holds the file's first `headLength` bytes, which
// have already been read, and the file position is just after them.
void startDemux(Demuxer& demuxer, const ContainerLayout& layout, platform::FileHandle file, uint64_t fileSize,
                const uint8_t* head, std::size_t headLength, int headFailure);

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

// Writes the ES bytes [esOffset, esOffset + length) whose value differs between `before`
// and `after` to every place in the file that holds them; nothing else is written.
void writeChangedElementaryBytes(const Demuxer& demuxer, platform::FileHandle file, uint64_t esOffset,
                                 const uint8_t* before, const uint8_t* after, std::size_t length);

}  // namespace tessarwick
