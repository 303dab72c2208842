// Which container a file is, from its first bytes, and the run of sync bytes that marks a
// transport stream.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Every transport packet begins with this byte; a run of this many packets, each beginning
// with it, tells a transport stream (and after damage, where its packets begin again).
inline constexpr uint8_t syncByte = 0x47;
inline constexpr std::size_t syncRunPackets = 5;

// 47 at k, k + spacing, ..., k + 4 × spacing, as far as the stream reaches: `bytes` holds
// the stream's bytes [0, length), and the stream ends at `streamEnd` (>= length).
bool syncRunAt(const uint8_t* bytes, std::size_t length, uint64_t streamEnd, std::size_t k,
               std::size_t spacing);

}  // namespace tessarwick
