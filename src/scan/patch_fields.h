// The eleven patchable fields, each described once: its command-line option and how the
// request keeps it, its echo and limit, its report line, its bits, the counter of its
// patches and the extension bits a patch of it makes stale. The option parser, the echo
// and validation, the normalisation, the report lines, the patches and the clearing of
// extension bits all walk these rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "report/run_counters.h"
#include "scan/bit_field.h"
#include "scan/patch_request.h"

namespace tessarwick {

// The text of a code: its name, or the code in decimal followed by `unknownSuffix`.
struct CodeNames {
    std::string_view names[16];  // indexed by code; empty for a code without a name
    std::string_view unknownSuffix;
};

// How a value reads in the report.
enum class ValueForm : uint8_t {
    pixels,                // 720 px
    hundredBitsPerSecond,  // 98000 read as 9800000 bps
    bufferSize,            // 112 (224 kB): units of 16384 bits, 2 kB each
    named,                 // through a CodeNames table
};

// Where the PatchRequest keeps a field's requested value; exactly one member is set, the
// one of the width the request stores the value at.
struct RequestSlot {
    uint8_t PatchRequest::*narrow = nullptr;
    uint16_t PatchRequest::*half = nullptr;
    uint32_t PatchRequest::*full = nullptr;
};

// Every field label is this long, so that the values line up in column 27.
inline constexpr std::size_t fieldLabelLength = 26;

struct PatchField {
    // The command line: "/hs=" and so on. The bit rate is typed in bit/s and kept in units
    // of 100 bit/s: its value text loses its last `droppedDigits` characters.
    std::string_view option;
    uint8_t droppedDigits = 0;
    RequestSlot request;
    bool isFlag = false;  // stored as the flag plus 1, so that 0 means not given; echoed as the flag

    // The echo "* Parameter given: <option><value>" ends in `illegalText` when the value
    // is above `largest`, else in `legalText`. Normalisation keeps only `keptBits`.
    uint32_t largest;
    std::string_view illegalText;
    std::string_view legalText = {};
    uint32_t keptBits;

    // The report line, "<label><value>" with the patch's outcome.
    std::string_view label;  // fieldLabelLength characters, colon and blank included
    ValueForm form;
    const CodeNames* names = nullptr;  // for ValueForm::named

    // The bits, in the sequence header or the sequence extension; they hold the value
    // shifted right by `unitShift`.
    BitField bits;
    uint8_t unitShift = 0;
    uint16_t RunCounters::*patchCounter;

    // A header field whose MPEG-2 value has high-order bits (or a scale) in the sequence
    // extension: those extension elements are cleared once the field is patched, so that
    // the old value does not live on there. A width of 0 ends the list.
    BitField staleInExtension[2] = {};
};

// The rows in the order of the report lines and the echo: the seven header fields in
// bitstream order, then the four extension fields.
enum PatchFieldIndex : uint8_t {
    horizontalSizeField,
    verticalSizeField,
    aspectRatioField,
    frameRateField,
    bitRateField,
    vbvBufferSizeField,
    constrainedParametersField,
    profileField,
    levelField,
    progressiveSequenceField,
    chromaFormatField,
    patchFieldCount,
};
inline constexpr std::size_t headerFieldCount = profileField;

extern const PatchField patchFields[patchFieldCount];

inline std::span<const PatchField> headerPatchFields() { return {patchFields, headerFieldCount}; }
inline std::span<const PatchField> extensionPatchFields() {
    return {patchFields + headerFieldCount, patchFieldCount - headerFieldCount};
}

// "0 (false)" and "1 (true)", for the one-bit flags.
extern const CodeNames flagNames;

// The level's names when the profile's escape bit is set (profile 8 and above): the four
// bits then name a profile and level together.
extern const CodeNames escapeLevelNames;
inline constexpr uint8_t firstEscapeProfile = 8;

// The value as the request stores it (0: not given; a flag plus 1).
uint32_t storedRequest(const PatchRequest& request, RequestSlot slot);

// Stores `value` cut to the slot's width.
void storeRequest(PatchRequest& request, RequestSlot slot, uint32_t value);

// A value from the PatchRequest: a given value, or nothing.
struct RequestedValue {
    bool given;
    uint32_t value;
};

// The field's requested value in the units of its report line.
RequestedValue requestedValue(const PatchRequest& request, const PatchField& field);

}  // namespace tessarwick
