// The program-stream reader: MPEG-1 system streams and MPEG-2 program streams.
#pragma once

#include <cstdint>

namespace tessarwick {

struct Demuxer;

enum class ProgramState : uint8_t {
    expectStartCode,
    videoPayload,          // `remaining` bytes of the video stream's PES payload
    videoToNextStartCode,  // a video PES packet of length 0: up to 00 00 01 B9..FF
    skip,                  // `remaining` bytes that are not ES
};

// How far the reader has come in the stream.
struct ProgramStreamState {
    ProgramState state = ProgramState::expectStartCode;
    uint64_t remaining = 0;
    int videoStreamId = -1;  // the first PES stream id E0 to EF, once seen
};

// One step of parsing: a header or a piece of payload. Answers false once the file is used
// up.
bool programStreamStep(Demuxer& demuxer);

}  // namespace tessarwick
