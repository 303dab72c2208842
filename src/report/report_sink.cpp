// The report sink: a 256-byte buffer in front of the report file or the null device.
#include "report/report_sink.h"

#include <cstring>

namespace tessarwick {

namespace {

constexpr std::string_view reportSuffix = "-Tessarwick.log";
constexpr std::string_view ioErrorLinePrefix = "# Terminating due to I/O error ";

// The buffer goes out only when full (and at closing), so a report costs one write per
// 256 bytes; a failed or short write ends the run inside writeReport. The null device
// discards everything and never fails, so its writes are skipped: on a scan of a large
// file with many headers they would cost more than the search itself.
void writeOutBuffer(ReportSink& sink) {
    // A report that another run holds takes no text at all; the driver claims the report
    // before its first write-out, so only a sink used on its own claims here.
    if (sink.buffered != 0 && !sink.discarding && (sink.claimed || claimReportSink(sink)))
        platform::writeReport(sink.target, sink.buffer, sink.buffered);
    sink.buffered = 0;
}

}  // namespace

std::string_view reportFileName(std::string_view fileName, ShortText& storage) {
    storage.length = 0;
    for (std::string_view part : {cutText(fileName), reportSuffix}) {
        std::size_t room = maxTextLength - storage.length;
        std::size_t taken = part.size() < room ? part.size() : room;
        std::memcpy(storage.characters + storage.length, part.data(), taken);
        storage.length += taken;
    }
    return storage.view();
}

bool openReportSink(ReportSink& sink, bool writeLog, std::string_view fileName) {
    sink.buffered = 0;
    sink.discarding = !writeLog;
    sink.created = false;
    sink.claimed = false;
    platform::ReportOpening opening = platform::ReportOpening::opened;
    if (writeLog) {
        ShortText name;
        opening = platform::openReportFile(reportFileName(fileName, name), sink.target, sink.created);
    } else if (!platform::openNullDevice(sink.target)) {
        opening = platform::ReportOpening::refused;
    }
    sink.open = opening == platform::ReportOpening::opened;
    sink.inUse = opening == platform::ReportOpening::inUse;
    return sink.open;
}

bool claimReportSink(ReportSink& sink) {
    if (!sink.open) return false;
    if (sink.claimed || sink.discarding) {
        sink.claimed = true;
        return true;
    }
    if (!platform::claimReportFile(sink.target)) return false;
    sink.claimed = true;
    // From here on a failed I/O call of the video file ends the report with its status.
    platform::ReportOnFailure failure;
    failure.target = sink.target;
    failure.buffer = sink.buffer;
    failure.buffered = &sink.buffered;
    failure.lastLinePrefix = ioErrorLinePrefix;
    platform::keepReportForFailure(failure);
    return true;
}

void abandonReportSink(ReportSink& sink) {
    if (!sink.open) return;
    platform::abandonReport(sink.target);
    sink.buffered = 0;
    sink.open = false;
}

void writeFileNameText(ReportSink& sink, std::string_view name) {
    ShortText shown;
    shown.length = name.size() < maxTextLength ? name.size() : maxTextLength;
    for (std::size_t i = 0; i < shown.length; ++i) {
        auto code = static_cast<unsigned char>(name[i]);
        shown.characters[i] = code < 32 || code == 127 ? '?' : name[i];
    }
    writeText(sink, shown.view());
}

void writeText(ReportSink& sink, std::string_view text) {
    if (!sink.open) return;
    text = cutText(text);
    while (!text.empty()) {
        std::size_t room = reportBufferSize - sink.buffered;
        std::size_t taken = text.size() < room ? text.size() : room;
        std::memcpy(sink.buffer + sink.buffered, text.data(), taken);
        sink.buffered += taken;
        text.remove_prefix(taken);
        if (sink.buffered == reportBufferSize) writeOutBuffer(sink);
    }
}

void writeUnsigned(ReportSink& sink, uint32_t value) { writeText(sink, decimalText(value).view()); }

void writeSigned(ReportSink& sink, int32_t value) { writeText(sink, signedDecimalText(value).view()); }

void writeUnsigned64(ReportSink& sink, uint64_t value) { writeText(sink, decimalText(value).view()); }

void writeFixed(ReportSink& sink, const ExtendedReal& value, int decimals) {
    writeText(sink, fixedText(value, decimals).view());
}

void endLine(ReportSink& sink) { writeText(sink, "\r\n"); }

void closeReportSink(ReportSink& sink) {
    if (!sink.open) return;
    if (!sink.claimed && !claimReportSink(sink)) {
        abandonReportSink(sink);
        return;
    }
    writeOutBuffer(sink);
    platform::closeReport(sink.target);
    sink.open = false;
}

}  // namespace tessarwick
