// The MPEG-2 sequence extension (00 00 01 B5, identifier 1) that follows a sequence header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_run.h"
#include "scan/scan_window.h"

namespace tessarwick {

// Looks at the start code `nextStartDistance` bytes after the header; when it is a
// sequence extension, counts it, reports its four fields, patches the requested ones and
// clears the extension bits of the header fields patched just before.
void processSequenceExtension(ScanWindow& window, std::size_t headerOffset, uint16_t nextStartDistance,
                              ScanRun& run, HeaderPatchState& state);

}  // namespace tessarwick
