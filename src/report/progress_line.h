// The progress line of a long /all run at a console: how much of the file is read, the
// headers found and patched so far, and the rate, redrawn in place. It shows nothing when
// standard error is redirected, and it never touches the report.
#pragma once

#include <cstdint>

#include "report/run_counters.h"

namespace tessarwick {

// The scan asks for a redraw once per this many blocks (one 1 MiB read): the tick is read
// that seldom, so the scan loop pays one test per block and nothing more.
inline constexpr int64_t progressBlockInterval = 256;

struct ProgressLine {
    bool wanted = false;  // /all, with standard error at a console
    bool shown = false;
    uint32_t startTick = 0;
    uint32_t lastDrawTick = 0;
    uint64_t fileSizeBytes = 0;
};

// Prepares the line for a run that started at `startTick` on a file of `fileSizeBytes`.
void startProgress(ProgressLine& progress, bool patchAll, uint32_t startTick, uint64_t fileSizeBytes);

// Draws the line when the run has gone on for a second and the last drawing is a quarter
// of a second old; `fileBytesRead` bytes of the file are behind the scan.
void updateProgress(ProgressLine& progress, uint64_t fileBytesRead, const RunCounters& counters);

// Erases the line, if it was shown.
void endProgress(ProgressLine& progress);

}  // namespace tessarwick
