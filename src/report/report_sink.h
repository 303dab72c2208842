// The report: where it goes and how its lines are built and ended. Lines end in CR LF;
// text is buffered 256 bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_limit.h"
#include "report/number_text.h"

namespace tessarwick {

inline constexpr std::size_t reportBufferSize = 256;

struct ReportSink {
    platform::FileHandle target;
    char buffer[reportBufferSize];
    std::size_t buffered = 0;
    bool open = false;
    bool discarding = false;  // the null device: what it would take is dropped here
    bool created = false;     // the report file did not exist before this run
    bool inUse = false;       // not opened: another run holds the report open for writing
    bool claimed = false;     // emptied and held for this run: text may go out
};

// The report file's name: the video file's name followed by "-Tessarwick.log", cut to
// 255 characters.
std::string_view reportFileName(std::string_view fileName, ShortText& storage);

// Opens the report file beside the video file (writeLog), without changing it yet, or
// the null device. Lines can be appended at once; nothing goes out before the claim.
// Answers false when the report cannot be opened (`inUse` tells that another run holds it).
bool openReportSink(ReportSink& sink, bool writeLog, std::string_view fileName);

// Makes the report this run's: an existing report is emptied only now, once the run knows
// it is not another run's. Answers false when another run holds the report; the sink then
// stays unclaimed.
bool claimReportSink(ReportSink& sink);

// Closes an unclaimed report as it was, dropping the buffered lines.
void abandonReportSink(ReportSink& sink);

// Appends a file name as it is echoed: bytes below 32 and 127 become "?", so that a name
// cannot end a report line and forge the lines after it.
void writeFileNameText(ReportSink& sink, std::string_view name);
void writeText(ReportSink& sink, std::string_view text);
void writeUnsigned(ReportSink& sink, uint32_t value);
void writeSigned(ReportSink& sink, int32_t value);
void writeUnsigned64(ReportSink& sink, uint64_t value);
// Fixed-point text of an 80-bit extended value with 1 or 2 decimals, halves away from 0.
void writeFixed(ReportSink& sink, const ExtendedReal& value, int decimals);
void endLine(ReportSink& sink);
void closeReportSink(ReportSink& sink);

}  // namespace tessarwick
