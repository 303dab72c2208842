#include "scan/header_fields.h"

#include "scan/field_line.h"
#include "scan/patch_fields.h"
#include "scan/sequence_header.h"

namespace tessarwick {

namespace {

constexpr std::string_view sequenceHeaderFoundText = "+ Sequenceheader found at ";

}  // namespace

void processSequenceHeader(ScanWindow& window, std::size_t headerOffset, ScanRun& run,
                           HeaderPatchState& state) {
    ++run.counters.headersFound;
    state = HeaderPatchState{};

    // The offset shown is that of header byte 4, just past the start code.
    writeFoundLine(run.report, sequenceHeaderFoundText, fileOffsetOf(window, headerOffset + 4));

    uint8_t* header = window.bytes + headerOffset;
    const std::size_t ownBytes = ownHeaderBytes(header);
    for (std::size_t i = 0; i < headerFieldCount; ++i) {
        const PatchField& field = patchFields[i];
        // A field that reaches into a packet header cutting this header is not patched: its
        // bytes there are the container's.
        const bool insideHeader = (field.bits.firstBit + field.bits.width - 1u) / 8u < ownBytes;
        const uint32_t current = readField(header, field.bits) << field.unitShift;
        const RequestedValue requested =
            insideHeader ? requestedValue(run.request, field) : RequestedValue{false, 0};
        if (reportAndPatchField(run.report, run.counters, header, field, current, requested)) {
            state.headerChanged = true;
            state.headerFieldsPatched |= fieldBit(i);
        }
    }
    if (state.headerChanged) ++run.counters.headersPatched;
}

}  // namespace tessarwick
