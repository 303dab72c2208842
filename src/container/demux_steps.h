// What the program-stream and transport-stream readers share with the fill loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/demux.h"

namespace tessarwick {

// Makes at least `need` unparsed bytes available, reading on when fewer are left and the
// file has more; answers how many are available (fewer only at the end of the file).
std::size_t ensureInput(Demuxer& demuxer, std::size_t need);

// Copies up to `length` ES bytes from input byte `index` to the output with their run;
// answers how many fitted.
std::size_t emitElementary(Demuxer& demuxer, std::size_t index, std::size_t length);

// Records that the ES bytes [esOffset, esOffset + length) are also at `fileOffset`.
void addRepeatRun(Demuxer& demuxer, uint64_t esOffset, uint64_t fileOffset, uint64_t length);

// One step of parsing: a header, a packet or a piece of payload. Answers false once the
// file is used up.
bool programStreamStep(Demuxer& demuxer);
bool transportStreamStep(Demuxer& demuxer);

// Keeps the last video packet's payload readable when the input buffer moves.
void stashLastVideoPayload(Demuxer& demuxer);

}  // namespace tessarwick
