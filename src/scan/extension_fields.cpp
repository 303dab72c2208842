#include "scan/extension_fields.h"

#include "scan/field_line.h"
#include "scan/patch_fields.h"
#include "scan/sequence_syntax.h"

namespace tessarwick {

namespace {

// extension_start_code 00 00 01 B5 with extension_start_code_identifier 1 (0001).
constexpr uint8_t extensionStartCode = 0xB5;
constexpr uint32_t sequenceExtensionIdentifier = 1;

// The last extension byte that is reported or patched.
constexpr std::size_t lastFieldByte = 5;

constexpr std::string_view sequenceExtensionFoundText = "+ Sequence extension found at ";

namespace e = sequence_extension;

// A decoder builds horizontal size, vertical size, bit rate and vbv buffer size from the
// header's bits and high-order bits in the extension, and scales the frame rate by
// frame_rate_extension_n and _d. Once the header's bits are patched, old extension bits
// would keep the old value alive, so they are cleared. Only a well-formed extension, whose
// marker bit is set, is touched, so that the bytes after a cut-off one stay as they are.
void clearStaleExtensionBits(uint8_t* extension, const HeaderPatchState& state) {
    if (readField(extension, e::markerBit) != 1) return;
    for (std::size_t i = 0; i < headerFieldCount; ++i) {
        if ((state.headerFieldsPatched & fieldBit(i)) == 0) continue;
        for (const BitField& stale : patchFields[i].staleInExtension)
            if (stale.width != 0) writeField(extension, stale, 0);
    }
}

}  // namespace

void processSequenceExtension(ScanWindow& window, std::size_t headerOffset, uint16_t nextStartDistance,
                              ScanRun& run, HeaderPatchState& state) {
    const std::size_t extensionOffset = headerOffset + nextStartDistance;
    // At the end of a file the window is filled up with 00 bytes that are never written
    // back; an extension cut off there is not taken, so no patch is claimed that cannot
    // reach the file.
    if (extensionOffset + lastFieldByte >= window.bytesInStream) return;
    uint8_t* extension = window.bytes + extensionOffset;
    if (extension[3] != extensionStartCode ||
        readField(extension, e::extensionStartCodeIdentifier) != sequenceExtensionIdentifier)
        return;  // another start code, as in an MPEG-1 stream, or another extension

    ++run.counters.extensionsFound;
    // The offset shown is that of extension byte 4, just past the start code.
    writeFoundLine(run.report, sequenceExtensionFoundText, fileOffsetOf(window, extensionOffset + 4));

    // A requested profile decides how the level reads, whether the profile is patched or not.
    const uint32_t fileProfile = readField(extension, patchFields[profileField].bits);
    const uint32_t levelProfile = run.request.profile != 0 ? run.request.profile : fileProfile;

    bool changed = false;
    for (const PatchField& row : extensionPatchFields()) {
        PatchField field = row;
        if (&row == &patchFields[levelField] && levelProfile >= firstEscapeProfile)
            field.names = &escapeLevelNames;
        const uint32_t current = readField(extension, field.bits) << field.unitShift;
        if (reportAndPatchField(run.report, run.counters, extension, field, current,
                                requestedValue(run.request, field)))
            changed = true;
    }
    if (changed) {
        state.extensionChanged = true;
        ++run.counters.extensionsPatched;
    }

    clearStaleExtensionBits(extension, state);
}

}  // namespace tessarwick
