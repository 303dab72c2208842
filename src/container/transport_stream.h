// The transport-stream reader: 188-byte packets (192 in M2TS).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessarwick {

struct Demuxer;

inline constexpr uint16_t noPid = 0xFFFF;

// A PSI section (PAT or PMT) being put together from the payloads of several packets.
struct SectionAssembly {
    uint8_t bytes[1024 + 188];
    std::size_t have = 0;
    std::size_t need = 0;  // 3 + section_length once the first three bytes are in
    bool active = false;
};

// The last packet with payload of a PSI PID, as far as a duplicate of it must know it.
struct LastPsiPacket {
    int continuityCounter = -1;  // -1: none yet
    std::size_t payloadLength = 0;
    uint8_t payload[184];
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

// How far the reader has come in the stream.
struct TransportStreamState {
    uint16_t programNumber = 0;  // the first program the PAT names, with its PMT's PID
    uint16_t pmtPid = noPid;
    uint16_t videoPid = noPid;
    bool videoPidFixed = false;
    SectionAssembly pat;
    SectionAssembly pmt;
    LastPsiPacket lastPat;
    LastPsiPacket lastPmt;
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

// One step of parsing: a packet or the rest of one. Answers false once the file is used up.
bool transportStreamStep(Demuxer& demuxer);

// Keeps the last video packet's payload readable when the input buffer moves.
void stashLastVideoPayload(Demuxer& demuxer);

}  // namespace tessarwick
