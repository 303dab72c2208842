#include "scan/header_fields.h"

#include <iterator>

#include "scan/field_line.h"

namespace tessarwick {

namespace {

constexpr std::string_view sequenceHeaderFoundText = "+ Sequenceheader found at ";

// aspect_ratio_information: the display aspect ratio (MPEG-2) of the picture.
constexpr CodeNames aspectRatioNames{
    {"", "1 (1:1)", "2 (4:3)", "3 (16:9)", "4 (2.21:1)"},
    " (unknown a/r)",
};

// frame_rate_code: pictures per second.
constexpr CodeNames frameRateNames{
    {"", "1 (23.976 fps)", "2 (24 fps)", "3 (25 fps)", "4 (29.97 fps)", "5 (30 fps)", "6 (50 fps)",
     "7 (59.94 fps)", "8 (60 fps)"},
    " (unknown fps)",
};

namespace h = sequence_header;

// The seven fields in the order of their report lines, which is also their bitstream
// order. bit_rate_value counts 400 bit/s, the report 100 bit/s: hence the shift by 2.
enum HeaderFieldIndex {
    horizontalSizeIndex,
    verticalSizeIndex,
    aspectRatioIndex,
    frameRateIndex,
    bitRateIndex,
    vbvBufferSizeIndex,
    constrainedIndex,
};
constexpr PatchableField headerFields[] = {
    {"  horizontal size       : ", ValueForm::pixels, nullptr, h::horizontalSizeValue, 0,
     &RunCounters::horizontalSizePatched},
    {"  vertical size         : ", ValueForm::pixels, nullptr, h::verticalSizeValue, 0,
     &RunCounters::verticalSizePatched},
    {"  aspect ratio          : ", ValueForm::named, &aspectRatioNames, h::aspectRatioInformation, 0,
     &RunCounters::aspectRatioPatched},
    {"  frame rate            : ", ValueForm::named, &frameRateNames, h::frameRateCode, 0,
     &RunCounters::frameRatePatched},
    {"  bit rate              : ", ValueForm::hundredBitsPerSecond, nullptr, h::bitRateValue, 2,
     &RunCounters::bitRatePatched},
    {"  vbv buffer size       : ", ValueForm::bufferSize, nullptr, h::vbvBufferSizeValue, 0,
     &RunCounters::vbvBufferSizePatched},
    {"  constrained parameters: ", ValueForm::named, &flagNames, h::constrainedParametersFlag, 0,
     &RunCounters::constrainedParametersPatched},
};
static_assert(std::size(headerFields) == constrainedIndex + 1);

}  // namespace

void processSequenceHeader(ScanWindow& window, std::size_t headerOffset, const SequenceHeaderFields& fields,
                           ScanRun& run, HeaderPatchState& state) {
    ++run.counters.headersFound;
    state = HeaderPatchState{};

    // The offset shown is that of header byte 4, just past the start code.
    writeFoundLine(run.report, sequenceHeaderFoundText, fileOffsetOf(window, headerOffset + 4));

    const PatchRequest& request = run.request;
    const uint32_t current[] = {
        fields.horizontalSize, fields.verticalSize,  fields.aspectRatio,          fields.frameRate,
        fields.bitRate,        fields.vbvBufferSize, fields.constrainedParameters};
    const RequestedValue requested[] = {
        requestedValue(request.horizontalSize),
        requestedValue(request.verticalSize),
        requestedValue(request.aspectRatio),
        requestedValue(request.frameRate),
        requestedValue(request.bitRate),
        requestedValue(request.vbvBufferSize),
        requestedFlag(request.constrainedParameters),
    };
    bool patched[std::size(headerFields)];
    uint8_t* header = window.bytes + headerOffset;
    const std::size_t ownBytes = ownHeaderBytes(header);
    for (std::size_t i = 0; i < std::size(headerFields); ++i) {
        // A field that reaches into a packet header cutting this header is not patched: its
        // bytes there are the container's.
        const BitField bits = headerFields[i].bits;
        const bool insideHeader = (bits.firstBit + bits.width - 1u) / 8u < ownBytes;
        patched[i] = reportAndPatchField(run.report, run.counters, header, headerFields[i], current[i],
                                         insideHeader ? requested[i] : RequestedValue{false, 0});
        if (patched[i]) state.headerChanged = true;
    }
    if (state.headerChanged) ++run.counters.headersPatched;

    // In MPEG-2 these fields have high-order bits in the sequence extension, which are
    // cleared there once the extension has been found.
    state.horizontalSizePatched = patched[horizontalSizeIndex];
    state.verticalSizePatched = patched[verticalSizeIndex];
    state.frameRatePatched = patched[frameRateIndex];
    state.bitRatePatched = patched[bitRateIndex];
    state.vbvBufferSizePatched = patched[vbvBufferSizeIndex];
}

}  // namespace tessarwick
