// A file read from front to back in pieces. A read that fails still hands over the bytes
// that arrived before it; the failure ends the run only when the next piece is asked for,
// so that those bytes are handled (searched, reported, patched) first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tessarwick {

struct ForwardRead {
    platform::FileHandle file;
    int pendingFailure = 0;  // a read failed: the status that ends the run
};

// Reads the next up to `size` bytes into `buffer` and answers how many arrived; ends the
// run first when an earlier read failed.
std::size_t readNextPiece(ForwardRead& read, uint8_t* buffer, std::size_t size);

}  // namespace tessarwick
