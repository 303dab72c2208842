// MPEG-1 system streams and MPEG-2 program streams: packs (00 00 01 BA), system headers
// (00 00 01 BB) and PES packets (00 00 01 BC to FF). The video stream is the first PES
// stream id E0 to EF; its payloads, without their PES headers, are the ES.
#include "container/program_stream.h"

#include <cstring>

#include "container/demux.h"

namespace tessarwick {

namespace {

constexpr uint8_t programEndCode = 0xB9;
constexpr uint8_t packStartCode = 0xBA;
constexpr uint8_t systemHeaderStartCode = 0xBB;
constexpr uint8_t firstStreamId = 0xBC;
constexpr uint8_t firstVideoStreamId = 0xE0;
constexpr uint8_t lastVideoStreamId = 0xEF;

// The longest header read in one piece: a PES header of 9 + 255 bytes.
constexpr std::size_t longestHeader = 6 + 3 + 255;

bool isStartCodePrefix(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Where a lost reader starts again: a pack, a system header or a PES packet.
bool isResyncCode(uint8_t code) { return code == packStartCode || code >= systemHeaderStartCode; }

// Steps over a header of `length` bytes. Only the end of the file leaves fewer than that at
// hand, and then nothing can follow it: the position stops at the end of the input.
void stepOver(Demuxer& d, std::size_t length, std::size_t available) {
    d.position += length < available ? length : available;
}

void skipBytes(Demuxer& d, uint64_t count) {
    d.parse.program.state = ProgramState::skip;
    d.parse.program.remaining = count;
}

// Skips damaged bytes up to the next 00 00 01 BA, BB or BC..FF, starting one byte on.
void resynchronise(Demuxer& d) {
    ++d.position;
    for (;;) {
        std::size_t available = ensureInput(d, 4);
        if (available < 4) {
            d.position = d.inputEnd;  // nothing more can start here
            return;
        }
        const uint8_t* from = d.input + d.position + 2;
        const uint8_t* end = d.input + d.inputEnd - 1;
        const uint8_t* one =
            static_cast<const uint8_t*>(std::memchr(from, 1, static_cast<std::size_t>(end - from)));
        if (one == nullptr) {
            d.position = d.inputEnd - 3;  // the last three bytes may begin a start code
            continue;
        }
        if (one[-1] == 0 && one[-2] == 0 && isResyncCode(one[1])) {
            d.position = static_cast<std::size_t>(one - 2 - d.input);
            return;
        }
        d.position = static_cast<std::size_t>(one - 1 - d.input);
    }
}

// Length of the PES header of a video packet that begins at `p` with `limit` bytes
// (6 + PES_packet_length, or what is at hand) in either form, or 0 when it does not read
// as one.
std::size_t videoPesHeaderLength(const uint8_t* p, std::size_t limit) {
    std::size_t at = 6;
    // MPEG-1: up to 16 stuffing bytes FF, an optional STD buffer field (01xx xxxx, 2 bytes),
    // then a PTS (0010, 5 bytes), PTS and DTS (0011, 10 bytes) or the byte 0F.
    while (at < limit && p[at] == 0xFF) ++at;
    if (at >= limit) return 0;
    if ((p[at] & 0xC0) == 0x40) {
        at += 2;
        if (at >= limit) return 0;
    }
    const uint8_t c = p[at];
    if ((c & 0xE0) == 0x20) {
        at += (c & 0x10) ? 10 : 5;
    } else if ((c & 0xC0) == 0x80) {
        // MPEG-2: two flag bytes, PES_header_data_length, then that many bytes.
        if (at + 3 > limit) return 0;
        at += 3 + p[at + 2];
    } else if (c == 0x0F) {
        at += 1;
    } else {
        return 0;
    }
    return at <= limit ? at : 0;
}

void readStartCode(Demuxer& d) {
    const std::size_t available = ensureInput(d, longestHeader);
    const uint8_t* p = d.input + d.position;
    if (available < 4 || !isStartCodePrefix(p)) {
        if (available < 4) {
            d.position = d.inputEnd;
            return;
        }
        resynchronise(d);
        return;
    }
    const uint8_t code = p[3];
    if (code == programEndCode) {
        d.position += 4;
        return;
    }
    if (code == packStartCode) {
        if (available < 5) return resynchronise(d);
        if ((p[4] & 0xC0) == 0x40) {  // MPEG-2 pack header: 14 bytes and up to 7 stuffing bytes
            if (available < 14) return resynchronise(d);
            stepOver(d, 14u + (p[13] & 7u), available);
        } else if ((p[4] & 0xF0) == 0x20) {  // MPEG-1 pack header
            stepOver(d, 12, available);
        } else {
            resynchronise(d);
        }
        return;
    }
    if (code < systemHeaderStartCode) return resynchronise(d);
    if (available < 6) return resynchronise(d);
    const uint64_t packetLength = (static_cast<uint64_t>(p[4]) << 8) | p[5];
    const bool video = code >= firstVideoStreamId && code <= lastVideoStreamId;
    int& videoStreamId = d.parse.program.videoStreamId;
    if (video && videoStreamId < 0) videoStreamId = code;
    if (code == systemHeaderStartCode || code < firstStreamId || !video || code != videoStreamId) {
        d.position += 6;
        skipBytes(d, packetLength);
        return;
    }
    // A PES packet of the video stream. With PES_packet_length 0 it runs to the next
    // start code that belongs to the system layer.
    const std::size_t limit = packetLength != 0 ? static_cast<std::size_t>(6 + packetLength) : available;
    const std::size_t headerLength = videoPesHeaderLength(p, limit < available ? limit : available);
    if (headerLength == 0) {
        d.position += 6;
        skipBytes(d, packetLength);
        return;
    }
    d.position += headerLength;
    if (packetLength != 0) {
        d.parse.program.state = ProgramState::videoPayload;
        d.parse.program.remaining = 6 + packetLength - headerLength;
    } else {
        d.parse.program.state = ProgramState::videoToNextStartCode;
    }
}

// The payload of a video PES packet of length 0: up to 00 00 01 followed by B9 or above.
void copyToNextSystemStartCode(Demuxer& d) {
    const std::size_t available = ensureInput(d, 4);
    if (available < 4) {
        // The last bytes of the file: no start code can follow.
        d.position += emitElementary(d, d.position, available);
        if (d.position == d.inputEnd) d.parse.program.state = ProgramState::expectStartCode;
        return;
    }
    const uint8_t* base = d.input + d.position;
    const uint8_t* end = d.input + d.inputEnd;
    const uint8_t* search = base + 2;
    std::size_t payload = available - 3;  // the last three bytes may begin a start code
    bool found = false;
    while (search < end - 1) {
        const uint8_t* one =
            static_cast<const uint8_t*>(std::memchr(search, 1, static_cast<std::size_t>(end - 1 - search)));
        if (one == nullptr) break;
        if (one[-1] == 0 && one[-2] == 0 && one[1] >= programEndCode) {
            payload = static_cast<std::size_t>(one - 2 - base);
            found = true;
            break;
        }
        search = one + 1;
    }
    const std::size_t taken = emitElementary(d, d.position, payload);
    d.position += taken;
    if (found && taken == payload) d.parse.program.state = ProgramState::expectStartCode;
}

}  // namespace

bool programStreamStep(Demuxer& d) {
    ProgramStreamState& s = d.parse.program;
    switch (s.state) {
        case ProgramState::expectStartCode:
            if (ensureInput(d, 1) == 0) return false;
            readStartCode(d);
            return true;
        case ProgramState::skip: {
            const std::size_t available = ensureInput(d, 1);
            if (available == 0) return false;
            const uint64_t step = s.remaining < available ? s.remaining : available;
            d.position += static_cast<std::size_t>(step);
            s.remaining -= step;
            if (s.remaining == 0) s.state = ProgramState::expectStartCode;
            return true;
        }
        case ProgramState::videoPayload: {
            const std::size_t available = ensureInput(d, 1);
            if (available == 0) return false;
            const std::size_t want =
                static_cast<std::size_t>(s.remaining < available ? s.remaining : available);
            const std::size_t taken = emitElementary(d, d.position, want);
            d.position += taken;
            s.remaining -= taken;
            if (s.remaining == 0) s.state = ProgramState::expectStartCode;
            return true;
        }
        case ProgramState::videoToNextStartCode:
            if (ensureInput(d, 1) == 0) return false;
            copyToNextSystemStartCode(d);
            return true;
    }
    return false;
}

}  // namespace tessarwick
