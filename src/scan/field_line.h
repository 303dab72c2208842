// One field line of the report, for the sequence header and the sequence extension
// alike: "  <label><current value>" and either " -> not patched" or " -> patched to <value>",
// with the patch itself; and the "+ ... found at" line that opens each block of them.
#pragma once

#include <cstdint>
#include <string_view>

#include "report/report_sink.h"
#include "report/run_counters.h"
#include "scan/patch_fields.h"

namespace tessarwick {

// Writes the field's line. When a value is requested and differs from the current one,
// the line ends in the patched-to text, the field's counter grows, the requested value's
// bits replace the field's bits in `bytes` (header or extension byte 0) and the answer
// is true; otherwise the line ends in " -> not patched" and nothing else happens.
bool reportAndPatchField(ReportSink& sink, RunCounters& counters, uint8_t* bytes, const PatchField& field,
                         uint32_t current, RequestedValue requested);

// The line "<found text><offset> (<OFFSET in hex>h)".
void writeFoundLine(ReportSink& sink, std::string_view foundText, uint64_t fileOffset);

}  // namespace tessarwick
