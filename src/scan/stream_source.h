// Where the scanned stream's bytes come from: the video file itself, or with /demux the
// video stream's elementary stream (ES) taken out of a program or transport stream. The
// scanner sees one stream of bytes either way; what differs between the two kinds (how the
// stream is filled, where a stream byte lies in the file, how changed bytes go back) is in
// the free functions below, which the block reader and the scanner call whatever the kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/forward_read.h"
#include "platform/platform.h"

namespace tessarwick {

struct Demuxer;
struct ScanWindow;

enum class StreamKind : uint8_t {
    file,        // the file is the stream: a stream offset is a file offset
    elementary,  // the ES of a program or transport stream, made by the demuxer
};

inline constexpr uint64_t unknownStreamLength = UINT64_MAX;

struct StreamSource {
    StreamKind kind = StreamKind::file;
    ForwardRead file;                       // the video file, read from its start (for an ES, by the demuxer)
    Demuxer* demuxer = nullptr;             // StreamKind::elementary only
    uint64_t length = unknownStreamLength;  // the stream's length in bytes, when known before reading
};

// The file itself with nothing read yet: the source of a window lent on its own.
inline constexpr StreamSource fileItself{};

// Opens the stream over the open video file of `fileSize` bytes. With `demux` the file's
// first bytes are read into `buffer` to tell its container: a program or transport stream
// is handed to the demuxer, and any other file keeps those bytes as the stream's first.
// Answers how many bytes of the stream are in `buffer`.
std::size_t openStreamSource(StreamSource& source, platform::FileHandle file, uint64_t fileSize, bool demux,
                             uint8_t* buffer);

// How the stream is best read: bytes per fill, and how much of a buffer of `bufferSize`
// bytes to use, for `bytesPerRead` asked for.
struct FillPlan {
    std::size_t bytesPerFill;
    std::size_t bufferLimit;
};
FillPlan fillPlan(const StreamSource& source, std::size_t bytesPerRead, std::size_t bufferSize);

struct StreamFill {
    std::size_t bytes = 0;
    bool ended = false;  // the stream ends after these bytes
};

// Appends up to `capacity` stream bytes at `destination`. When a read failed before, the
// run ends here instead.
StreamFill fillStream(StreamSource& source, uint8_t* destination, std::size_t capacity);

// False when a fill could not add bytes before the stream bytes behind the scan are
// forgotten.
bool streamCanFill(const StreamSource& source);

// Forgets where the stream bytes before `streamOffset` lie: the scan has left them behind.
void forgetStreamBefore(StreamSource& source, uint64_t streamOffset);

// The file offset of stream byte `streamOffset`, which must not be forgotten.
uint64_t fileOffsetOfStream(const StreamSource& source, uint64_t streamOffset);

// Puts the bytes that a header's handlers changed in `window` back into the file: window
// bytes [from, from + length) held `before` until the handlers ran, and no other window
// byte changed. A file that no longer reaches the changed bytes (another program shortened
// it) ends the run with status 100 and is never made longer; a failed write ends the run.
void writeStreamBack(const ScanWindow& window, std::size_t from, const uint8_t* before, std::size_t length);

}  // namespace tessarwick
