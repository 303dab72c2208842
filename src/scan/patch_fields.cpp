#include "scan/patch_fields.h"

#include "scan/sequence_syntax.h"

namespace tessarwick {

constexpr CodeNames flagNames{{"0 (false)", "1 (true)"}, ""};

// With the escape bit set the four bits name a profile and level together (4:2:2 and
// multi-view profiles).
constexpr CodeNames escapeLevelNames{
    {"", "", "2 (422P@HL)", "", "", "5 (422P@ML)", "", "", "", "", "10 (MVP@HL)", "11 (MVP@H-14)", "",
     "13 (MVP@ML)", "14 (MVP@LL)"},
    " (unknown P@L)",
};

namespace {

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

// The upper four bits of profile_and_level_indication: the escape bit, then the profile.
constexpr CodeNames profileNames{
    {"", "1 (HP)", "2 (SPT)", "3 (SNR)", "4 (MP)", "5 (SP)", "", "", "8 (Escape P@L, see level)"},
    " (unknown profile)",
};

// The lower four bits of profile_and_level_indication, for the profiles 1 to 5.
constexpr CodeNames levelNames{
    {"", "", "2 (HPL)", "", "4 (HL)", "", "6 (H-14)", "", "8 (ML)", "", "10 (LL)"},
    " (unknown level)",
};

// chroma_format; code 0 is reserved.
constexpr CodeNames chromaNames{{"", "1 (4:2:0)", "2 (4:2:2)", "3 (4:4:4)"}, " (reserved)"};

// The largest value the bits can carry, in the request's units.
constexpr uint32_t largestIn(BitField bits, uint8_t unitShift) {
    return ((uint32_t{1} << bits.width) - 1) << unitShift;
}

constexpr uint32_t allBits = 0xFFFFFFFF;

namespace h = sequence_header;
namespace e = sequence_extension;

}  // namespace

// The echo texts are kept exactly as users and their scripts know them: the /hs= text
// touches the number, and the /br= text, which begins with the two zeros that turn units
// of 100 bit/s back into bit/s, has no closing parenthesis.
constexpr PatchField patchFields[patchFieldCount] = {
    {.option = "/hs=",
     .request = {.half = &PatchRequest::horizontalSize},
     .largest = largestIn(h::horizontalSizeValue, 0),
     .illegalText = "(illegal due to > 4095)",
     .keptBits = 0xFF8,  // whole 8-pixel blocks
     .label = "  horizontal size       : ",
     .form = ValueForm::pixels,
     .bits = h::horizontalSizeValue,
     .patchCounter = &RunCounters::horizontalSizePatched,
     .staleInExtension = {e::horizontalSizeExtension}},
    {.option = "/vs=",
     .request = {.half = &PatchRequest::verticalSize},
     .largest = largestIn(h::verticalSizeValue, 0),
     .illegalText = " (illegal due to > 4095)",
     .keptBits = 0xFF8,
     .label = "  vertical size         : ",
     .form = ValueForm::pixels,
     .bits = h::verticalSizeValue,
     .patchCounter = &RunCounters::verticalSizePatched,
     .staleInExtension = {e::verticalSizeExtension}},
    {.option = "/ar=",
     .request = {.narrow = &PatchRequest::aspectRatio},
     .largest = largestIn(h::aspectRatioInformation, 0),
     .illegalText = " (illegal due to > 15)",
     .keptBits = allBits,
     .label = "  aspect ratio          : ",
     .form = ValueForm::named,
     .names = &aspectRatioNames,
     .bits = h::aspectRatioInformation,
     .patchCounter = &RunCounters::aspectRatioPatched},
    {.option = "/fr=",
     .request = {.narrow = &PatchRequest::frameRate},
     .largest = largestIn(h::frameRateCode, 0),
     .illegalText = " (illegal due to > 15)",
     .keptBits = allBits,
     .label = "  frame rate            : ",
     .form = ValueForm::named,
     .names = &frameRateNames,
     .bits = h::frameRateCode,
     .patchCounter = &RunCounters::frameRatePatched,
     .staleInExtension = {e::frameRateExtensionN, e::frameRateExtensionD}},
    // bit_rate_value counts 400 bit/s, the request and the report 100 bit/s: hence the
    // shift by 2, and a requested rate is lowered to a multiple of 400 bit/s.
    {.option = "/br=",
     .droppedDigits = 2,
     .request = {.full = &PatchRequest::bitRate},
     .largest = largestIn(h::bitRateValue, 2),
     .illegalText = "00 (illegal due to > 104857200",
     .legalText = "00",
     .keptBits = 0xFFFFC,
     .label = "  bit rate              : ",
     .form = ValueForm::hundredBitsPerSecond,
     .bits = h::bitRateValue,
     .unitShift = 2,
     .patchCounter = &RunCounters::bitRatePatched,
     .staleInExtension = {e::bitRateExtension}},
    {.option = "/vbv=",
     .request = {.half = &PatchRequest::vbvBufferSize},
     .largest = largestIn(h::vbvBufferSizeValue, 0),
     .illegalText = " (illegal due to > 1023)",
     .keptBits = allBits,
     .label = "  vbv buffer size       : ",
     .form = ValueForm::bufferSize,
     .bits = h::vbvBufferSizeValue,
     .patchCounter = &RunCounters::vbvBufferSizePatched,
     .staleInExtension = {e::vbvBufferSizeExtension}},
    {.option = "/cp=",
     .request = {.narrow = &PatchRequest::constrainedParameters},
     .isFlag = true,
     .largest = largestIn(h::constrainedParametersFlag, 0),
     .illegalText = " (illegal due to > 1)",
     .keptBits = allBits,
     .label = "  constrained parameters: ",
     .form = ValueForm::named,
     .names = &flagNames,
     .bits = h::constrainedParametersFlag,
     .patchCounter = &RunCounters::constrainedParametersPatched},
    // Profiles above 8 (the escape bit with a profile beside it) do not exist.
    {.option = "/pr=",
     .request = {.narrow = &PatchRequest::profile},
     .largest = firstEscapeProfile,
     .illegalText = " (illegal due to > 8)",
     .keptBits = allBits,
     .label = "  profile               : ",
     .form = ValueForm::named,
     .names = &profileNames,
     .bits = e::profile,
     .patchCounter = &RunCounters::profilePatched},
    // The level's names follow the profile; these are the ones for profiles below 8.
    {.option = "/lv=",
     .request = {.narrow = &PatchRequest::level},
     .largest = largestIn(e::level, 0),
     .illegalText = " (illegal due to > 15)",
     .keptBits = allBits,
     .label = "  level                 : ",
     .form = ValueForm::named,
     .names = &levelNames,
     .bits = e::level,
     .patchCounter = &RunCounters::levelPatched},
    {.option = "/ps=",
     .request = {.narrow = &PatchRequest::progressiveSequence},
     .isFlag = true,
     .largest = largestIn(e::progressiveSequence, 0),
     .illegalText = " (illegal due to > 1)",
     .keptBits = allBits,
     .label = "  progressive sequence  : ",
     .form = ValueForm::named,
     .names = &flagNames,
     .bits = e::progressiveSequence,
     .patchCounter = &RunCounters::progressiveSequencePatched},
    {.option = "/cs=",
     .request = {.narrow = &PatchRequest::chromaFormat},
     .largest = largestIn(e::chromaFormat, 0),
     .illegalText = " (illegal due to > 3)",
     .keptBits = allBits,
     .label = "  chroma subsampling    : ",
     .form = ValueForm::named,
     .names = &chromaNames,
     .bits = e::chromaFormat,
     .patchCounter = &RunCounters::chromaFormatPatched},
};

static_assert(
    [] {
        for (const PatchField& field : patchFields)
            if (field.label.size() != fieldLabelLength) return false;
        return true;
    }(),
    "every field label is 26 characters long");

static_assert(patchFields[levelField].option == "/lv=" && patchFields[chromaFormatField].option == "/cs=" &&
                  patchFields[vbvBufferSizeField].option == "/vbv=",
              "the field indices name their rows");

uint32_t storedRequest(const PatchRequest& request, RequestSlot slot) {
    if (slot.narrow != nullptr) return request.*slot.narrow;
    if (slot.half != nullptr) return request.*slot.half;
    return request.*slot.full;
}

void storeRequest(PatchRequest& request, RequestSlot slot, uint32_t value) {
    if (slot.narrow != nullptr) {
        request.*slot.narrow = static_cast<uint8_t>(value);
    } else if (slot.half != nullptr) {
        request.*slot.half = static_cast<uint16_t>(value);
    } else {
        request.*slot.full = value;
    }
}

RequestedValue requestedValue(const PatchRequest& request, const PatchField& field) {
    const uint32_t stored = storedRequest(request, field.request);
    return {stored != 0, field.isFlag ? stored - 1u : stored};
}

}  // namespace tessarwick
