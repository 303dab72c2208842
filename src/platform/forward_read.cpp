/*
 * Reads a file in pieces, and a failed read ends the run only when the next piece is asked for.
 */
#include "platform/forward_read.h"

namespace tessarwick {

std::size_t readNextPiece(ForwardRead& read, uint8_t* buffer, std::size_t size) {
    // failRun never returns, so nothing more is read from the file after a failure.
    if (read.pendingFailure != 0) platform::failRun(read.pendingFailure);
    const platform::ReadOutcome outcome = platform::readFully(read.file, buffer, size);
    read.pendingFailure = outcome.failureStatus;
    return outcome.bytesRead;
}

}  // namespace tessarwick
