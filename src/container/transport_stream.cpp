// Transport streams: 188-byte packets that begin with the sync byte 47, every 188 bytes
// (or every 192, after a 4-byte prefix, in M2TS). The PAT (PID 0) names the first
// program's PMT, the PMT the video PID; the payloads of that PID, without their PES
// headers, are the ES.
#include "container/transport_stream.h"

#include <algorithm>
#include <cstring>

#include "container/demux.h"

namespace tessarwick {

namespace {

constexpr std::size_t packetSize = 188;
constexpr uint16_t patPid = 0;
constexpr uint16_t nullPid = 0x1FFF;
constexpr uint8_t patTableId = 0x00;
constexpr uint8_t pmtTableId = 0x02;

uint16_t readPid(const uint8_t* packet) {
    return static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
}

// Lost sync: the next offset that starts a sync run.
void resynchronise(Demuxer& d) {
    ++d.position;
    const std::size_t reach = syncRunPackets * d.layout.packetSpacing;
    for (;;) {
        std::size_t available = ensureInput(d, reach);
        if (available == 0) return;
        // Look only where the whole run is at hand, or where the file ends within it.
        const bool atFileEnd = d.fileRead == d.fileEnd;
        const std::size_t last = atFileEnd ? d.inputEnd : d.inputEnd - reach + 1;
        for (std::size_t k = d.position; k < last; ++k) {
            if (d.input[k] == syncByte &&
                syncRunAt(d.input, d.inputEnd, d.inputEnd, k, d.layout.packetSpacing)) {
                d.position = k;
                return;
            }
        }
        d.position = last;
        if (atFileEnd) return;
    }
}

// Adds the payload of one PSI packet to a section; answers true when a section is whole.
bool assembleSection(SectionAssembly& s, const uint8_t* payload, std::size_t length, bool unitStart) {
    if (unitStart) {
        if (length == 0) return false;
        const std::size_t pointer = payload[0];
        if (1 + pointer > length) return false;
        payload += 1 + pointer;  // the end of an earlier section is not needed
        length -= 1 + pointer;
        s.active = true;
        s.have = 0;
        s.need = 0;
    }
    if (!s.active) return false;
    const std::size_t room = sizeof s.bytes - s.have;
    const std::size_t taken = length < room ? length : room;
    std::memcpy(s.bytes + s.have, payload, taken);
    s.have += taken;
    if (s.need == 0 && s.have >= 3) s.need = 3 + (((s.bytes[1] & 0x0F) << 8) | s.bytes[2]);
    if (s.need == 0 || s.have < s.need) return false;
    s.active = false;
    return s.need <= sizeof s.bytes && s.need >= 12;
}

// current_next_indicator: 0 marks a table that is sent ahead and not yet in force.
bool inForce(const SectionAssembly& s) { return (s.bytes[5] & 1) != 0; }

void readPat(TransportStreamState& t, const SectionAssembly& s) {
    if (s.bytes[0] != patTableId || !inForce(s)) return;
    // After the 8-byte section header, 4 bytes per program up to the 4-byte CRC.
    for (std::size_t at = 8; at + 4 <= s.need - 4; at += 4) {
        const uint16_t programNumber = static_cast<uint16_t>((s.bytes[at] << 8) | s.bytes[at + 1]);
        if (programNumber == 0) continue;  // the network PID
        t.programNumber = programNumber;
        t.pmtPid = static_cast<uint16_t>(((s.bytes[at + 2] & 0x1F) << 8) | s.bytes[at + 3]);
        return;
    }
}

// The first PMT of the program that lists MPEG-1 or MPEG-2 video (stream type 1 or 2)
// fixes its first such stream. A PMT without one (a program that begins with audio, or
// whose streams change) leaves the choice to a later PMT or to the first video PES.
void readPmt(TransportStreamState& t, const SectionAssembly& s) {
    const uint16_t programNumber = static_cast<uint16_t>((s.bytes[3] << 8) | s.bytes[4]);
    if (s.bytes[0] != pmtTableId || !inForce(s) || programNumber != t.programNumber) return;
    const std::size_t programInfoLength = ((s.bytes[10] & 0x0F) << 8) | s.bytes[11];
    for (std::size_t at = 12 + programInfoLength; at + 5 <= s.need - 4;) {
        const uint8_t streamType = s.bytes[at];
        const uint16_t pid = static_cast<uint16_t>(((s.bytes[at + 1] & 0x1F) << 8) | s.bytes[at + 2]);
        if (streamType == 0x01 || streamType == 0x02) {
            t.videoPid = pid;
            t.videoPidFixed = true;
            return;
        }
        at += 5 + (((s.bytes[at + 3] & 0x0F) << 8) | s.bytes[at + 4]);
    }
}

// A duplicate packet has the continuity_counter of the last packet with payload of its PID
// and the same payload: it adds nothing. The same counter with other bytes is a
// discontinuity (two recordings joined, say), and the packet counts.
bool isSamePacket(uint8_t counter, const uint8_t* payload, std::size_t length, int lastCounter,
                  const uint8_t* lastPayload, std::size_t lastLength) {
    return counter == lastCounter && length == lastLength && std::memcmp(payload, lastPayload, length) == 0;
}

// Answers true for a duplicate of the last packet of its PID, and otherwise remembers it.
bool isDuplicatePsi(LastPsiPacket& last, uint8_t counter, const uint8_t* payload, std::size_t length) {
    if (isSamePacket(counter, payload, length, last.continuityCounter, last.payload, last.payloadLength))
        return true;
    last.continuityCounter = counter;
    last.payloadLength = length;
    std::memcpy(last.payload, payload, length);
    return false;
}

void readPsiPacket(TransportStreamState& t, uint16_t pid, const uint8_t* payload, std::size_t length,
                   bool unitStart, uint8_t counter) {
    if (pid == patPid) {
        if (t.pmtPid != noPid || isDuplicatePsi(t.lastPat, counter, payload, length)) return;
        if (assembleSection(t.pat, payload, length, unitStart)) readPat(t, t.pat);
    } else {
        if (isDuplicatePsi(t.lastPmt, counter, payload, length)) return;
        if (assembleSection(t.pmt, payload, length, unitStart)) readPmt(t, t.pmt);
    }
}

bool beginsVideoPes(const uint8_t* payload, std::size_t length) {
    return length >= 4 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1 && payload[3] >= 0xE0 &&
           payload[3] <= 0xEF;
}

// Remembers a video packet with its payload at input bytes [index, index + length), whose ES
// bytes begin at ES offset `esOffset` (none so far), for a repeat of it to compare with.
void rememberVideoPacket(Demuxer& d, uint8_t counter, std::size_t index, std::size_t length,
                         uint64_t esOffset) {
    LastVideoPacket& last = d.parse.transport.lastVideo;
    last.valid = true;
    last.continuityCounter = counter;
    last.payload = d.input + index;
    last.payloadLength = length;
    last.payloadFileOffset = d.inputFileOffset + index;
    last.esOffset = esOffset;
    last.esFileOffset = last.payloadFileOffset;
    last.esLength = 0;
}

// A packet of the video PID with its payload at input bytes [index, index + length).
void readVideoPacket(Demuxer& d, std::size_t index, std::size_t length, bool unitStart, uint8_t counter) {
    TransportStreamState& t = d.parse.transport;
    const uint8_t* payload = d.input + index;
    LastVideoPacket& last = t.lastVideo;
    if (last.valid &&
        isSamePacket(counter, payload, length, last.continuityCounter, last.payload, last.payloadLength)) {
        // A duplicate holds the same ES bytes as the packet it repeats, so it gets the same
        // byte changes.
        const uint64_t payloadFileOffset = d.inputFileOffset + index;
        addRepeatRun(d, last.esOffset, last.esFileOffset + (payloadFileOffset - last.payloadFileOffset),
                     last.esLength);
        return;
    }
    rememberVideoPacket(d, counter, index, length, d.esProduced);

    std::size_t at = 0;
    if (unitStart) {
        t.inPes = length >= 3 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1;
        t.pesHeaderHave = 0;
        t.pesHeaderLength = 0;
    }
    if (!t.inPes) return;
    // The PES header, which may go on into the next packets: its first 9 bytes give its
    // length (9 + PES_header_data_length) and PES_packet_length.
    while (t.pesHeaderLength == 0 || t.pesHeaderHave < t.pesHeaderLength) {
        if (at == length) return;
        if (t.pesHeaderHave < sizeof t.pesHeader) {
            t.pesHeader[t.pesHeaderHave++] = payload[at++];
            if (t.pesHeaderHave == sizeof t.pesHeader) {
                t.pesHeaderLength = 9 + t.pesHeader[8];
                const uint64_t packetLength = (static_cast<uint64_t>(t.pesHeader[4]) << 8) | t.pesHeader[5];
                t.pesBounded = packetLength != 0;
                t.pesPayloadLeft =
                    packetLength >= t.pesHeaderLength - 6 ? packetLength - (t.pesHeaderLength - 6) : 0;
            }
        } else {
            const std::size_t step = t.pesHeaderLength - t.pesHeaderHave < length - at
                                         ? t.pesHeaderLength - t.pesHeaderHave
                                         : length - at;
            at += step;
            t.pesHeaderHave += step;
        }
    }
    std::size_t esLength = length - at;
    if (t.pesBounded) {
        if (esLength > t.pesPayloadLeft) esLength = static_cast<std::size_t>(t.pesPayloadLeft);
        t.pesPayloadLeft -= esLength;
    }
    last.esFileOffset = last.payloadFileOffset + at;
    last.esLength = esLength;
    const std::size_t taken = emitElementary(d, index + at, esLength);
    if (taken < esLength) {
        t.pendingIndex = index + at + taken;
        t.pendingLength = esLength - taken;
    }
}

}  // namespace

void stashLastVideoPayload(Demuxer& d) {
    LastVideoPacket& last = d.parse.transport.lastVideo;
    if (!last.valid || last.payload == last.stash) return;
    std::memcpy(last.stash, last.payload, last.payloadLength);
    last.payload = last.stash;
}

namespace {

// Most packets of a transport stream are whole video packets in the middle of a PES packet:
// payload only, the next continuity_counter, 184 ES bytes. They are taken here in a tight
// loop; anything else goes the general way.
void copyPlainVideoPackets(Demuxer& d) {
    TransportStreamState& t = d.parse.transport;
    if (!t.inPes || t.pesBounded || t.pesHeaderLength == 0 || t.pesHeaderHave < t.pesHeaderLength ||
        !t.lastVideo.valid)
        return;
    const std::size_t spacing = d.layout.packetSpacing;
    constexpr std::size_t payload = packetSize - 4;
    // As many packets as the input holds whole, the output has room for and the run table
    // takes, one run each. The loop keeps its state in locals: the output bytes could alias
    // the demuxer's fields, and a store to them would make the compiler reload those.
    const std::size_t packets = std::min(
        {(d.inputEnd - d.position) / spacing, (d.outputCapacity - d.outputUsed) / payload, runsLeft(d)});
    const uint16_t videoPid = t.videoPid;
    uint8_t lastCounter = t.lastVideo.continuityCounter;
    const uint8_t* packet = d.input + d.position;
    uint8_t* output = d.output + d.outputUsed;
    ElementaryRun* run = d.runs + d.runCount;
    uint64_t esOffset = d.esProduced;
    uint64_t payloadFileOffset = d.inputFileOffset + d.position + 4;
    std::size_t taken = 0;
    for (; taken < packets; ++taken, packet += spacing) {
        // Sync byte, no unit start, the video PID, payload without adaptation field.
        if (packet[0] != syncByte || (packet[1] & 0x40) != 0 || readPid(packet) != videoPid ||
            (packet[3] & 0x30) != 0x10)
            break;
        const uint8_t counter = packet[3] & 0x0F;
        if (counter == lastCounter) break;  // a duplicate or a discontinuity
        lastCounter = counter;
        std::memcpy(output, packet + 4, payload);
        output += payload;
        *run++ = {esOffset, payloadFileOffset, static_cast<uint32_t>(payload)};
        esOffset += payload;
        payloadFileOffset += spacing;
    }
    if (taken == 0) return;
    d.position += taken * spacing;
    d.outputUsed += taken * payload;
    d.runCount += taken;
    d.esProduced = esOffset;
    // The last packet taken is the one a repeat compares with.
    rememberVideoPacket(d, lastCounter, d.position - spacing + 4, payload, esOffset - payload);
    t.lastVideo.esLength = payload;
}

}  // namespace

bool transportStreamStep(Demuxer& d) {
    TransportStreamState& t = d.parse.transport;
    if (t.pendingLength != 0) {
        const std::size_t taken = emitElementary(d, t.pendingIndex, t.pendingLength);
        t.pendingIndex += taken;
        t.pendingLength -= taken;
        return true;
    }
    copyPlainVideoPackets(d);
    const std::size_t available = ensureInput(d, d.layout.packetSpacing);
    if (available == 0) return false;
    if (d.input[d.position] != syncByte) {
        resynchronise(d);
        return true;
    }
    const std::size_t start = d.position;
    // A packet cut by the end of the file gives what it has.
    const std::size_t packetLength = available < packetSize ? available : packetSize;
    d.position += available < d.layout.packetSpacing ? available : d.layout.packetSpacing;
    if (packetLength < 4) return true;
    const uint8_t* packet = d.input + start;
    // transport_error_indicator is not looked at: decoders read such a packet like any other,
    // so its bytes count as theirs do.
    const uint8_t control = (packet[3] >> 4) & 3;
    if ((control & 1) == 0) return true;  // no payload
    std::size_t payloadStart = 4;
    if (control & 2) payloadStart = 5 + packet[4];  // adaptation_field_length
    if (payloadStart >= packetLength) return true;
    const std::size_t payloadLength = packetLength - payloadStart;
    const bool unitStart = (packet[1] & 0x40) != 0;
    const uint8_t counter = packet[3] & 0x0F;
    const uint16_t pid = readPid(packet);

    if (!t.videoPidFixed && unitStart && pid != patPid && pid != t.pmtPid && pid != nullPid &&
        beginsVideoPes(packet + payloadStart, payloadLength)) {
        // No PMT yet: the first PID whose PES carries a video stream id.
        t.videoPid = pid;
        t.videoPidFixed = true;
    }
    if (pid == t.videoPid) {
        readVideoPacket(d, start + payloadStart, payloadLength, unitStart, counter);
    } else if (!t.videoPidFixed && (pid == patPid || pid == t.pmtPid)) {
        readPsiPacket(t, pid, packet + payloadStart, payloadLength, unitStart, counter);
    }
    return true;
}

}  // namespace tessarwick
