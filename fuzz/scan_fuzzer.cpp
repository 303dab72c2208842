// The whole scan of a file, checked for right results, not only for memory safety.
//
// The first 17 input bytes choose a request (always within the limits the echo enforces)
// and the read size; the rest is the video file, repeated up to the three blocks a run needs.
// The file and the report live in memory files and go through the program's real file,
// scan and report code in the order a run takes. Then the report is read back and the run
// is replayed on a copy of the file by an independent model: for every header and extension
// the report names, the model decodes the fields from its copy, checks the report's values
// against them, decides what must be patched and patches its copy. Properties:
//   - the file's length is unchanged, and it ends byte for byte as the model's copy;
//   - every changed byte lies in header bytes 4-11 of a reported header or in bytes 4-9 of
//     a reported extension;
//   - every patched field decodes to the requested value (unless a later reported header or
//     extension overlaps its bytes), and every requested field that differs is patched;
//   - the summary's counters equal the number of found and patched lines;
//   - every report line is at most 255 characters followed by CR LF;
//   - with /all, the same run again changes nothing: a run that is interrupted or fails and
//     is then run again leaves the file as one run does, which needs a finished run to be
//     final. (Without /all it need not be: a header patched to codes the plausibility test
//     rejects is passed over the next time, and the next header in the block is the first.)
// With /demux on a program or transport stream the header's bytes lie in the video packets'
// payloads, wherever the container put them; the model cannot follow them there, so it
// checks what the report says against the request and the counters, the length, and that
// no more bytes changed than the reported headers and extensions hold (in a program stream;
// a transport stream may repeat a packet, and its copies are patched alike).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "container/demux.h"
#include "memory_file.h"
#include "report/report_sink.h"
#include "report/run_summary.h"
#include "run/parameter_echo.h"
#include "scan/patch_request.h"
#include "scan/scan_window.h"

using namespace tessarwick;

namespace {

using Bytes = std::vector<uint8_t>;

// The run's report, shown with a violated property.
const std::string* runReport = nullptr;

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
    if (runReport != nullptr) std::fprintf(stderr, "report:\n%s\n", runReport->c_str());
    std::fprintf(stderr, "property violated: %s %s\n", what, detail.c_str());
    std::abort();
}

void check(bool holds, const char* what, const std::string& detail = "") {
    if (!holds) fail(what, detail);
}

// The model's own bit access, written apart from the program's: bit 0 is bit 7 of byte 0.
uint32_t bitsAt(const Bytes& bytes, std::size_t start, unsigned firstBit, unsigned width) {
    uint32_t value = 0;
    for (unsigned bit = firstBit; bit < firstBit + width; ++bit) {
        std::size_t at = start + bit / 8;
        unsigned byte = at < bytes.size() ? bytes[at] : 0;
        value = (value << 1) | ((byte >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// Past the end of the file there is nothing to patch; only clearing may reach there (an
// extension cut by the end of the file), and clearing 00 bytes changes nothing.
void putBits(Bytes& bytes, std::size_t start, unsigned firstBit, unsigned width, uint32_t value) {
    for (unsigned i = 0; i < width; ++i) {
        unsigned bit = firstBit + i;
        std::size_t at = start + bit / 8;
        if (at >= bytes.size()) {
            if (value != 0) fail("a patch reaches past the end of the file");
            continue;
        }
        uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
        if ((value >> (width - 1 - i)) & 1u) {
            bytes[at] = static_cast<uint8_t>(bytes[at] | mask);
        } else {
            bytes[at] = static_cast<uint8_t>(bytes[at] & ~mask);
        }
    }
}

// One patchable field as the model sees it. `textFactor` turns the field's value into the
// leading number of its report text (bit_rate_value counts 400 bit/s, the report bit/s).
struct ModelField {
    unsigned firstBit;
    unsigned width;
    uint64_t textFactor;
};

// sequence_header: horizontal_size_value, vertical_size_value, aspect_ratio_information,
// frame_rate_code, bit_rate_value, vbv_buffer_size_value, constrained_parameters_flag.
constexpr ModelField headerModel[7] = {{32, 12, 1},   {44, 12, 1}, {56, 4, 1}, {60, 4, 1},
                                       {64, 18, 400}, {83, 10, 1}, {93, 1, 1}};
// sequence_extension: profile (with escape bit), level, progressive_sequence, chroma_format.
constexpr ModelField extensionModel[4] = {{36, 4, 1}, {40, 4, 1}, {44, 1, 1}, {45, 2, 1}};
// High-order bits in the extension of horizontal size, vertical size, frame rate (n and d),
// bit rate and vbv size; cleared when the header's part is patched and the marker bit is set.
constexpr unsigned extensionMarkerBit = 63;

struct Requested {
    bool given;
    uint32_t value;  // in the field's own units
};

// The report split at CR LF; every line must be ended, and none longer than 255.
std::vector<std::string_view> splitReport(const std::string& report) {
    std::vector<std::string_view> lines;
    std::string_view rest = report;
    while (!rest.empty()) {
        std::size_t end = rest.find("\r\n");
        check(end != std::string_view::npos, "report does not end in CR LF");
        std::string_view line = rest.substr(0, end);
        check(line.size() <= 255, "report line longer than 255", std::string(line));
        check(line.find_first_of("\r\n") == std::string_view::npos, "stray CR or LF in a line",
              std::string(line));
        lines.push_back(line);
        rest.remove_prefix(end + 2);
    }
    return lines;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The decimal number at the start of `text`, and how many digits it took.
uint64_t leadingNumber(std::string_view text, std::size_t& digits) {
    uint64_t value = 0;
    digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 19)
        value = value * 10 + static_cast<uint64_t>(text[digits++] - '0');
    return value;
}

// "+ ... found at D (Hh)": answers D after checking that H is D in upper-case hexadecimal.
uint64_t foundOffset(std::string_view line, std::string_view prefix) {
    std::string_view rest = line.substr(prefix.size());
    std::size_t digits = 0;
    uint64_t offset = leadingNumber(rest, digits);
    check(digits > 0, "found line without an offset", std::string(line));
    char hex[32];
    std::snprintf(hex, sizeof hex, " (%llXh)", static_cast<unsigned long long>(offset));
    check(rest.substr(digits) == hex, "found line's hexadecimal offset", std::string(line));
    return offset;
}

constexpr std::string_view notPatched = " -> not patched";
constexpr std::string_view patchedTo = " -> patched to ";

// A field line: 26-character label, the current value's text, and what became of it.
struct FieldLine {
    uint64_t currentNumber;
    bool patched;
    uint64_t patchedNumber;
};

FieldLine readFieldLine(std::string_view line) {
    check(line.size() > 26 && startsWith(line, "  ") && line.substr(24, 2) == ": ", "field line form",
          std::string(line));
    std::string_view value = line.substr(26);
    FieldLine field{};
    std::size_t digits = 0;
    field.currentNumber = leadingNumber(value, digits);
    check(digits > 0, "field line without a value", std::string(line));
    std::size_t patchAt = value.find(patchedTo);
    if (patchAt != std::string_view::npos) {
        field.patched = true;
        field.patchedNumber = leadingNumber(value.substr(patchAt + patchedTo.size()), digits);
        check(digits > 0, "patched-to text without a value", std::string(line));
    } else {
        check(
            value.size() >= notPatched.size() && value.substr(value.size() - notPatched.size()) == notPatched,
            "field line ends in neither text", std::string(line));
    }
    return field;
}

// The bytes a reported header (4-11) or extension (4-9) may change, as file offsets.
struct ChangeableRange {
    uint64_t first;
    uint64_t last;
};

// A patched field's bytes, to be checked in the final file.
struct PatchedField {
    uint64_t start;  // file offset of the header's or extension's byte 0
    ModelField field;
    uint32_t value;
    std::size_t entry;  // index of its header or extension among the reported ones
};

struct Counts {
    uint32_t headersFound = 0, headersPatched = 0, extensionsFound = 0, extensionsPatched = 0;
    uint32_t headerFieldPatches[7] = {};
    uint32_t extensionFieldPatches[4] = {};
};

// The totals line "found N, patched M" (or "found 0, maybe ...") and its counter rows.
std::size_t checkSummaryBlock(const std::vector<std::string_view>& lines, std::size_t at,
                              std::string_view prefix, uint32_t found, uint32_t patched,
                              const uint32_t* fieldPatches, std::size_t rows) {
    check(at < lines.size() && startsWith(lines[at], prefix), "summary totals line missing");
    std::string_view rest = lines[at].substr(prefix.size());
    std::size_t digits = 0;
    check(leadingNumber(rest, digits) == found % 65536, "found counter", std::string(lines[at]));
    if (found % 65536 != 0) {
        check(rest.substr(digits, 10) == ", patched ", "patched counter form", std::string(lines[at]));
        check(leadingNumber(rest.substr(digits + 10), digits) == patched % 65536, "patched counter",
              std::string(lines[at]));
    }
    for (std::size_t row = 0; row < rows; ++row) {
        ++at;
        check(at < lines.size() && lines[at].size() > 26, "counter row missing");
        check(leadingNumber(lines[at].substr(26), digits) == fieldPatches[row] % 65536, "field counter",
              std::string(lines[at]));
    }
    return at + 1;
}

PatchRequest requestFrom(const uint8_t* data) {
    auto twoBytes = [&](std::size_t at) { return static_cast<uint32_t>(data[at] | data[at + 1] << 8); };
    PatchRequest request;
    request.patchAll = (data[0] & 1) != 0;
    request.horizontalSize = static_cast<uint16_t>(twoBytes(1) % 4096);
    request.verticalSize = static_cast<uint16_t>(twoBytes(3) % 4096);
    request.aspectRatio = data[5] % 16;
    request.frameRate = data[6] % 16;
    request.bitRate = (twoBytes(7) | static_cast<uint32_t>(data[9]) << 16) % 1048573;
    request.vbvBufferSize = static_cast<uint16_t>(twoBytes(10) % 1024);
    request.constrainedParameters = data[12] % 3;
    request.profile = data[13] % 9;
    request.level = data[14] % 16;
    request.progressiveSequence = data[15] % 3;
    request.chromaFormat = data[16] % 4;
    request.demux = (data[0] & 8) != 0;
    return request;
}
constexpr std::size_t requestBytes = 17;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= requestBytes) return 0;
    PatchRequest request = requestFrom(data);
    constexpr std::size_t readSizes[] = {1, 2, 3, maxBlocksPerRead};
    const std::size_t blocksPerRead = readSizes[(data[0] >> 1) & 3];
    data += requestBytes;
    size -= requestBytes;

    Bytes original;
    while (original.size() < 3 * blockSize) original.insert(original.end(), data, data + size);

    static fuzzing::MemoryFile videoFile("video");
    static fuzzing::MemoryFile reportFile("report");
    videoFile.reset(original.data(), original.size());
    reportFile.reset(nullptr, 0);

    // The run from the echo on, as the driver takes it.
    ReportSink report;
    report.target = reportFile.lend();
    report.open = true;
    if (echoAndFindIllegal(request, report)) fail("a request within the limits was refused");
    normaliseRequest(request);
    RunCounters counters;
    ScanRun run{request, report, counters};
    uint64_t sizeAfter = scanVideoFile(videoFile.lend(), original.size(), run, blocksPerRead);
    writeRunSummary(report, counters, request.patchAll, 0, sizeAfter);
    closeReportSink(report);

    const Bytes patched = videoFile.contents();
    check(sizeAfter == original.size() && patched.size() == original.size(), "file length changed");
    if (request.patchAll) {
        ReportSink quiet;
        if (!openReportSink(quiet, false, "")) fail("cannot open the null device");
        RunCounters againCounters;
        ScanRun again{request, quiet, againCounters};
        platform::FileHandle file = videoFile.lend();
        if (lseek(static_cast<int>(file.value), 0, SEEK_SET) != 0) fail("cannot go back to the file's start");
        scanVideoFile(file, patched.size(), again, blocksPerRead);
        closeReportSink(quiet);
        const Bytes again2 = videoFile.contents();
        std::string changedAgain;
        for (std::size_t offset = 0; offset < again2.size() && offset < patched.size(); ++offset)
            if (again2[offset] != patched[offset]) changedAgain += " " + std::to_string(offset);
        check(again2 == patched, "the same run again changed the file", changedAgain);
    }
    // The model follows the bytes where the file itself is the scanned stream.
    const ContainerKind container =
        request.demux ? detectContainer(original.data(), std::min(original.size(), containerProbeBytes),
                                        original.size())
                            .kind
                      : ContainerKind::elementary;
    const bool exact = container == ContainerKind::elementary;
    const Bytes reportBytes = reportFile.contents();
    const std::string reportText(reportBytes.begin(), reportBytes.end());
    runReport = &reportText;
    const std::vector<std::string_view> lines = splitReport(reportText);

    const Requested headerRequests[7] = {
        {request.horizontalSize != 0, request.horizontalSize},
        {request.verticalSize != 0, request.verticalSize},
        {request.aspectRatio != 0, request.aspectRatio},
        {request.frameRate != 0, request.frameRate},
        {request.bitRate != 0, request.bitRate / 4},
        {request.vbvBufferSize != 0, request.vbvBufferSize},
        {request.constrainedParameters != 0, request.constrainedParameters - 1u},
    };
    const Requested extensionRequests[4] = {
        {request.profile != 0, request.profile},
        {request.level != 0, request.level},
        {request.progressiveSequence != 0, request.progressiveSequence - 1u},
        {request.chromaFormat != 0, request.chromaFormat},
    };

    // Replay: the echo lines come first, then the headers and extensions in file order.
    Bytes model = original;
    Counts counts;
    std::vector<ChangeableRange> ranges;
    std::vector<PatchedField> patchedFields;
    std::size_t at = 0;
    while (at < lines.size() && startsWith(lines[at], "* Parameter given: ")) ++at;
    constexpr std::string_view headerFound = "+ Sequenceheader found at ";
    constexpr std::string_view extensionFound = "+ Sequence extension found at ";
    uint64_t previousHeader = 0;
    while (at < lines.size() && startsWith(lines[at], headerFound)) {
        const uint64_t header = foundOffset(lines[at], headerFound) - 4;
        ++at;
        // The rest of an accepted header is skipped within its window; every window's search
        // starts again at its own first byte.
        check(counts.headersFound == 0 || request.patchAll, "a second header without /all");
        check(header + 4 < model.size(), "a header past the end of the file");
        if (exact) {
            check(counts.headersFound == 0 || header >= previousHeader + 12 ||
                      header / blockSize != previousHeader / blockSize,
                  "a header within 12 bytes of the one before, in the same block");
            check(request.patchAll || header < blockSize, "a header past the first block without /all");
            check(header + 12 <= model.size() && model[header] == 0 && model[header + 1] == 0 &&
                      model[header + 2] == 1 && model[header + 3] == 0xB3,
                  "reported header is no sequence_header_code", std::to_string(header));
        }
        previousHeader = header;
        ++counts.headersFound;
        ranges.push_back({header + 4, header + 11});
        // A container's start code at header byte 11 cuts the header: its last byte is not its own.
        const bool cut = exact && bitsAt(model, header + 11, 0, 24) == 0x000001;
        const std::size_t ownBytes = cut ? 11 : 12;
        bool headerPatched = false;
        bool fieldPatched[7] = {};
        for (std::size_t i = 0; i < 7; ++i, ++at) {
            check(at < lines.size(), "header field line missing");
            const ModelField& field = headerModel[i];
            const FieldLine line = readFieldLine(lines[at]);
            const uint32_t current = exact ? bitsAt(model, header, field.firstBit, field.width)
                                           : static_cast<uint32_t>(line.currentNumber / field.textFactor);
            check(line.currentNumber == current * field.textFactor, "reported value differs from the file",
                  std::string(lines[at]));
            // Without the bytes at hand, a header cut at byte 11 cannot be told: its last two
            // fields may then stay as they are.
            const bool inside = exact ? (field.firstBit + field.width - 1) / 8 < ownBytes : true;
            const Requested wanted = headerRequests[i];
            const bool mustPatch = inside && wanted.given && wanted.value != current;
            const bool mayStay = !exact && i >= 5 && !line.patched;
            check(line.patched == mustPatch || mayStay, "patch decision", std::string(lines[at]));
            if (!line.patched) continue;
            check(line.patchedNumber == wanted.value * field.textFactor, "patched-to value",
                  std::string(lines[at]));
            if (exact) putBits(model, header, field.firstBit, field.width, wanted.value);
            patchedFields.push_back({header, field, wanted.value, ranges.size() - 1});
            ++counts.headerFieldPatches[i];
            headerPatched = fieldPatched[i] = true;
        }
        if (headerPatched) ++counts.headersPatched;

        if (at < lines.size() && startsWith(lines[at], extensionFound)) {
            const uint64_t extension = foundOffset(lines[at], extensionFound) - 4;
            ++at;
            check(extension + 4 < model.size(), "an extension past the end of the file");
            if (exact) {
                check(extension >= header + 12 && extension <= header + 206, "extension's distance");
                // Its fields end in byte 5; the rest may be cut off by the end of the file.
                check(extension + 6 <= model.size() && bitsAt(model, extension, 0, 32) == 0x000001B5 &&
                          bitsAt(model, extension, 32, 4) == 1,
                      "reported extension is no sequence extension", std::to_string(extension));
            }
            ++counts.extensionsFound;
            ranges.push_back({extension + 4, extension + 9});
            bool extensionPatched = false;
            for (std::size_t i = 0; i < 4; ++i, ++at) {
                check(at < lines.size(), "extension field line missing");
                const ModelField& field = extensionModel[i];
                const FieldLine line = readFieldLine(lines[at]);
                const uint32_t current = exact ? bitsAt(model, extension, field.firstBit, field.width)
                                               : static_cast<uint32_t>(line.currentNumber);
                check(line.currentNumber == current, "reported extension value differs from the file",
                      std::string(lines[at]));
                const Requested wanted = extensionRequests[i];
                const bool mustPatch = wanted.given && wanted.value != current;
                check(line.patched == mustPatch, "extension patch decision", std::string(lines[at]));
                if (!mustPatch) continue;
                check(line.patchedNumber == wanted.value, "extension patched-to value",
                      std::string(lines[at]));
                if (exact) putBits(model, extension, field.firstBit, field.width, wanted.value);
                patchedFields.push_back({extension, field, wanted.value, ranges.size() - 1});
                ++counts.extensionFieldPatches[i];
                extensionPatched = true;
            }
            if (extensionPatched) ++counts.extensionsPatched;
            // The high-order bits of a patched header field must not keep the old value alive.
            if (exact && bitsAt(model, extension, extensionMarkerBit, 1) == 1) {
                if (fieldPatched[0]) putBits(model, extension, 47, 2, 0);   // horizontal_size_extension
                if (fieldPatched[1]) putBits(model, extension, 49, 2, 0);   // vertical_size_extension
                if (fieldPatched[4]) putBits(model, extension, 51, 12, 0);  // bit_rate_extension
                if (fieldPatched[5]) putBits(model, extension, 64, 8, 0);   // vbv_buffer_size_extension
                if (fieldPatched[3]) putBits(model, extension, 73, 7, 0);   // frame_rate_extension_n, _d
            }
        }
    }

    at = checkSummaryBlock(lines, at, "# Sequenceheader found ", counts.headersFound, counts.headersPatched,
                           counts.headerFieldPatches, 7);
    at = checkSummaryBlock(lines, at, "# Sequence extension found ", counts.extensionsFound,
                           counts.extensionsPatched, counts.extensionFieldPatches, 4);
    check(at + 1 == lines.size() && startsWith(lines[at], "# time taken "), "report ends with the time line");

    if (!exact) {
        std::size_t changed = 0;
        for (std::size_t offset = 0; offset < patched.size(); ++offset)
            changed += patched[offset] != original[offset];
        std::string changedOffsets;
        for (std::size_t offset = 0; offset < patched.size(); ++offset)
            if (patched[offset] != original[offset]) changedOffsets += " " + std::to_string(offset);
        // In a transport stream an exact repeat of a video packet holds the same bytes again,
        // and is patched with them; a program stream has no such copies.
        check(container == ContainerKind::transportStream ||
                  changed <= 8u * counts.headersFound + 6u * counts.extensionsFound,
              "more bytes changed than the reported headers and extensions hold", changedOffsets);
        check(changed == 0 || counts.headersPatched + counts.extensionsPatched > 0,
              "the file changed without a patched line");
        return 0;
    }
    // For every file byte, the last reported header or extension whose changeable bytes
    // hold it (-1: none), so both checks below take one pass.
    std::vector<int> lastCover(patched.size(), -1);
    for (std::size_t r = 0; r < ranges.size(); ++r)
        for (uint64_t offset = ranges[r].first; offset <= ranges[r].last && offset < patched.size(); ++offset)
            lastCover[offset] = static_cast<int>(r);
    for (std::size_t offset = 0; offset < patched.size(); ++offset) {
        if (patched[offset] != original[offset] && lastCover[offset] < 0)
            fail("a byte changed outside every reported header and extension", std::to_string(offset));
    }
    for (const PatchedField& p : patchedFields) {
        // A later header or extension that shares bytes with this field may rightly change it.
        const uint64_t firstByte = p.start + p.field.firstBit / 8;
        const uint64_t lastByte = p.start + (p.field.firstBit + p.field.width - 1) / 8;
        bool overlapped = false;
        for (uint64_t offset = firstByte; offset <= lastByte && offset < patched.size(); ++offset)
            overlapped |= lastCover[offset] > static_cast<int>(p.entry);
        if (overlapped) continue;
        check(bitsAt(patched, p.start, p.field.firstBit, p.field.width) == p.value,
              "a patched field does not decode to the requested value", std::to_string(p.start));
    }
    check(patched == model, "the file differs from the model's replay of the report");
    return 0;
}
