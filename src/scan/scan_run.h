// What the scan shares with the header and extension handlers for the whole run, and
// what one accepted header leaves for the write-back.
#pragma once

#include "report/report_sink.h"
#include "report/run_counters.h"
#include "scan/patch_request.h"

namespace tessarwick {

// What happened to one accepted header and the extension after it; read by the scanner
// for the write-back decision.
struct HeaderPatchState {
    bool headerChanged = false;
    bool extensionChanged = false;
    // Header fields whose MPEG-2 extension bits must not keep stale high-order values.
    bool horizontalSizePatched = false;
    bool verticalSizePatched = false;
    bool frameRatePatched = false;
    bool bitRatePatched = false;
    bool vbvBufferSizePatched = false;
};

// Everything a scan shares with the header and extension handlers.
struct ScanRun {
    const PatchRequest& request;
    ReportSink& report;
    RunCounters& counters;
};

}  // namespace tessarwick
