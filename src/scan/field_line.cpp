/*
 * Formats one report line per field and applies its patch. reportAndPatchField writes the label
 * and current value through writeValue, which chooses the text by the row's form. A patch is made
 * only when a value is given and differs: it then bumps the row's counter, shows the new value and
 * writes it into the bits.
 */
#include "scan/field_line.h"

#include <iterator>

namespace tessarwick {

namespace {

constexpr std::string_view notPatchedText = " -> not patched";
constexpr std::string_view patchedToText = " -> patched to ";

void writeCodeName(ReportSink& sink, const CodeNames& names, uint32_t code) {
    // A code past the table or with an empty name prints in decimal with the suffix, e.g. chroma
    // code 0 reads "0 (reserved)".
    if (code < std::size(names.names) && !names.names[code].empty()) {
        writeText(sink, names.names[code]);
    } else {
        writeUnsigned(sink, code);
        writeText(sink, names.unknownSuffix);
    }
}

void writeValue(ReportSink& sink, const PatchField& field, uint32_t value) {
    switch (field.form) {
        case ValueForm::pixels:
            writeUnsigned(sink, value);
            writeText(sink, " px");
            break;
        case ValueForm::hundredBitsPerSecond:
            writeUnsigned(sink, value);
            // The value counts 100 bit/s, so "00" turns it into bit/s: 98000 reads 9800000 bps.
            writeText(sink, "00 bps");
            break;
        case ValueForm::bufferSize:  // at most 1023 units, so twice the value fits easily
            writeUnsigned(sink, value);
            writeText(sink, " (");
            writeSigned(sink, static_cast<int32_t>(2 * value));
            writeText(sink, " kB)");
            break;
        case ValueForm::named:
            writeCodeName(sink, *field.names, value);
            break;
    }
}

}  // namespace

bool reportAndPatchField(ReportSink& sink, RunCounters& counters, uint8_t* bytes, const PatchField& field,
                         uint32_t current, RequestedValue requested) {
    writeText(sink, field.label);
    writeValue(sink, field, current);
    // A request equal to the file's value changes nothing and is reported as not patched.
    const bool patch = requested.given && requested.value != current;
    if (patch) {
        ++(counters.*field.patchCounter);  // 16 bits, wraps from 65535 to 0
        writeText(sink, patchedToText);
        writeValue(sink, field, requested.value);
        // Back to the field's own units: a bit rate of 98000 becomes 98000 >> 2 = 24500 units of
        // 400 bit/s.
        writeField(bytes, field.bits, requested.value >> field.unitShift);
    } else {
        writeText(sink, notPatchedText);
    }
    endLine(sink);
    return patch;
}

void writeFoundLine(ReportSink& sink, std::string_view foundText, uint64_t fileOffset) {
    writeText(sink, foundText);
    writeUnsigned64(sink, fileOffset);
    writeText(sink, " (");
    writeText(sink, hexText(fileOffset).view());
    writeText(sink, "h)");
    endLine(sink);
}

}  // namespace tessarwick
