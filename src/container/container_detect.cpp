// Which container a file is, from its first bytes.
#include "container/container_detect.h"

namespace tessarwick {

bool syncRunAt(const uint8_t* bytes, std::size_t length, uint64_t streamEnd, std::size_t k,
               std::size_t spacing) {
    for (std::size_t i = 0; i < syncRunPackets; ++i) {
        const std::size_t at = k + i * spacing;
        if (at >= streamEnd) break;
        if (at >= length || bytes[at] != syncByte) return false;
    }
    return true;
}

namespace {

// A sync run that starts in the first packet.
bool findSyncRun(const uint8_t* head, std::size_t length, uint64_t fileSize, std::size_t spacing,
                 std::size_t& first) {
    for (std::size_t k = 0; k < spacing && k < length; ++k) {
        if (syncRunAt(head, length, fileSize, k, spacing)) {
            first = k;
            return true;
        }
    }
    return false;
}

}  // namespace

ContainerLayout detectContainer(const uint8_t* head, std::size_t length, uint64_t fileSize) {
    ContainerLayout layout;
    std::size_t first = 0;
    if (findSyncRun(head, length, fileSize, 188, first)) {
        layout = {ContainerKind::transportStream, 188, first};
    } else if (findSyncRun(head, length, fileSize, 192, first)) {
        // M2TS: a 4-byte time stamp before every 188-byte packet.
        layout = {ContainerKind::transportStream, 192, first};
    } else if (length >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA) {
        layout.kind = ContainerKind::programStream;  // begins with a pack header
    }
    return layout;
}

}  // namespace tessarwick
