// What the scan shares with the header and extension handlers for the whole run, and
// what one accepted header leaves for the write-back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "report/progress_line.h"
#include "report/report_sink.h"
#include "report/run_counters.h"
#include "scan/patch_request.h"

namespace tessarwick {

// What happened to one accepted header and the extension after it; read by the scanner
// for the write-back decision.
struct HeaderPatchState {
    bool headerChanged = false;
    bool extensionChanged = false;
    // The header fields patched, bit i for row i of the field table: their elements in an
    // MPEG-2 sequence extension must not keep stale values.
    uint16_t headerFieldsPatched = 0;
};

inline constexpr uint16_t fieldBit(std::size_t fieldIndex) { return static_cast<uint16_t>(1u << fieldIndex); }

// Everything a scan shares with the header and extension handlers, and the console's
// progress line (none in a run of its own, such as a test's).
struct ScanRun {
    const PatchRequest& request;
    ReportSink& report;
    RunCounters& counters;
    ProgressLine* progress = nullptr;
    bool interrupted = false;  // the scan stopped early at an interruption
    bool fileWritten = false;  // a write-back happened: the data must reach the disk
};

}  // namespace tessarwick
