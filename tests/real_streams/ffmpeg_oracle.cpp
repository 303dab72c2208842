/*
 * Runs ffmpeg and ffprobe on streams and turns their output into values the tests compare against:
 * header traces, per-frame md5 sums and probed stream properties. Fixture results are memoised
 * twice, by cachedRun across the ctest run and by function-local maps within the process, so each
 * fixture's external run happens at most once per process. References into those maps stay valid
 * because std::map never moves its nodes on insertion. The remaining functions work on the raw
 * file bytes: they find sequence header start codes, detect a container start code inside a
 * header, decode the header fields directly, and score them for plausibility.
 */
#include "real_streams/ffmpeg_oracle.h"

#include <map>
#include <sstream>

#include "real_streams/run_cache.h"
#include "support/run_tool.h"

namespace tessarwick::testing {

namespace {

// Strips a trailing '\r' so CRLF output splits like LF output, and drops empty lines, so every
// returned line has at least one character.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

const std::string& ffmpegMissingReason() {
    // Evaluated once, on the first call; the checks run in order and the first one that fails
    // gives the reason, so an empty string means all three judges are present.
    static const std::string reason = [] {
        if (!programAvailable("ffmpeg"))
            return std::string("ffmpeg is not installed (Debian package ffmpeg)");
        if (!programAvailable("ffprobe"))
            return std::string("ffprobe is not installed (Debian package ffmpeg)");
        // The filter list is searched as plain text, so any occurrence of the name in the output
        // counts.
        RunResult filters = runProgram({"ffmpeg", "-hide_banner", "-bsfs"}, "/");
        if (filters.standardOutput.find("trace_headers") == std::string::npos)
            return std::string("this ffmpeg has no trace_headers bitstream filter");
        return std::string();
    }();
    return reason;
}

std::string fixturePath(const std::string& fixture) {
    return std::string(TESSARWICK_FIXTURES) + "/" + fixture;
}

const HeaderTrace& fixtureTrace(const std::string& fixture) {
    static std::map<std::string, HeaderTrace> traces;
    auto found = traces.find(fixture);
    if (found == traces.end()) {
        const RunResult run =
            cachedRun("trace_headers." + fixture, [&] { return runTraceHeaders(fixturePath(fixture)); });
        // The parsed trace is stored under the fixture name, so later calls return the same object
        // without rerunning or reparsing.
        found = traces.emplace(fixture, traceOf(run)).first;
    }
    return found->second;
}

namespace {

RunResult runDecodeFrames(const std::string& path) {
    return runProgram(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"}, "/");
}

DecodedFrames framesOf(const RunResult& run) {
    DecodedFrames frames;
    frames.status = run.status;
    // Data lines read "0, dts, pts, duration, size, md5"; lines starting with '#' describe the stream.
    for (const std::string& line : splitLines(run.standardOutput)) {
        // Indexing [0] is fine because splitLines never yields an empty line.
        if (line[0] == '#') continue;
        // The md5 is whatever follows the last comma with leading spaces removed. With no comma,
        // rfind gives npos, npos + 1 wraps to 0, and the whole line is taken. A line ending in a
        // comma still pushes an empty string, so there is one entry per data line.
        std::size_t comma = line.rfind(',');
        std::size_t start = line.find_first_not_of(' ', comma + 1);
        frames.md5s.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    frames.errors = splitLines(run.standardError);
    return frames;
}

}  // namespace

DecodedFrames decodeFrames(const std::string& path) { return framesOf(runDecodeFrames(path)); }

const DecodedFrames& fixtureFrames(const std::string& fixture) {
    static std::map<std::string, DecodedFrames> decoded;
    auto found = decoded.find(fixture);
    if (found == decoded.end()) {
        const RunResult run =
            cachedRun("framemd5." + fixture, [&] { return runDecodeFrames(fixturePath(fixture)); });
        found = decoded.emplace(fixture, framesOf(run)).first;
    }
    return found->second;
}

VideoProbe probeVideo(const std::string& path) {
    RunResult run = runProgram(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=display_aspect_ratio,sample_aspect_ratio,avg_frame_rate", "-of", "default=nw=1", path},
        "/");
    VideoProbe probe;
    // A transport stream lists the stream twice (under its program and on its own); the first counts.
    for (const std::string& line : splitLines(run.standardOutput)) {
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        std::string* target = key == "display_aspect_ratio"  ? &probe.displayAspectRatio
                              : key == "sample_aspect_ratio" ? &probe.sampleAspectRatio
                              : key == "avg_frame_rate"      ? &probe.averageFrameRate
                                                             : nullptr;
        // Only the first value seen for each key is kept, which picks the program-level copy in a
        // transport stream. An empty first value would still be replaced by a later one.
        if (target != nullptr && target->empty()) *target = value;
    }
    return probe;
}

std::vector<std::size_t> sequenceHeaderStarts(const Bytes& bytes) {
    std::vector<std::size_t> starts;
    // Writing the bound as i + 4 <= size rather than i < size - 4 avoids unsigned underflow on
    // inputs shorter than four bytes.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 0x00 && bytes[i + 1] == 0x00 && bytes[i + 2] == 0x01 && bytes[i + 3] == 0xB3)
            starts.push_back(i);
    return starts;
}

std::size_t containerCut(const Bytes& bytes, std::size_t start) {
    // The sizes, the aspect code and the marker bit are never zero, so no start code prefix can
    // begin in bytes 4 to 10, and byte 11 is 00 only when the next start code begins at byte 12.
    // A prefix that begins there belongs to the container.
    for (std::size_t byte = 4; byte <= 11; ++byte) {
        std::size_t at = start + byte;
        // The start code's fourth byte at + 3 must also lie in the file, since containerSplit
        // reads it. A prefix too close to the end is therefore not reported.
        if (at + 3 >= bytes.size()) break;
        if (bytes[at] == 0x00 && bytes[at + 1] == 0x00 && bytes[at + 2] == 0x01) return byte;
    }
    return 0;
}

std::string containerSplit(const Bytes& bytes, std::size_t start) {
    const std::size_t byte = containerCut(bytes, start);
    if (byte == 0) return std::string();
    // The byte after 00 00 01 names the kind of container header.
    const uint8_t code = bytes[start + byte + 3];
    std::ostringstream why;
    if (code == 0xBA)
        why << "split by a pack header";
    else
        why << "split by a container packet header (start code " << std::hex << std::uppercase
            << static_cast<int>(code) << "h)";
    // std::dec undoes the earlier std::hex so the header byte prints in decimal.
    why << std::dec << " at header byte " << byte;
    return why.str();
}

TracedUnit headerInFile(const Bytes& bytes, std::size_t start) {
    TracedUnit header;
    // Bytes 0 to 11 must all exist. A shorter tail yields a unit with no elements.
    if (start + 12 > bytes.size()) return header;
    auto b = [&](std::size_t n) { return static_cast<int64_t>(bytes[start + n]); };
    auto& e = header.elements;
    e["sequence_header_code"] = b(3);
    // The 12-bit sizes share byte 5. For example, bytes 4 to 6 of 2D 02 40 give width 2D0h = 720
    // and height 240h = 576.
    e["horizontal_size_value"] = b(4) << 4 | b(5) >> 4;
    e["vertical_size_value"] = (b(5) & 15) << 8 | b(6);
    e["aspect_ratio_information"] = b(7) >> 4;
    e["frame_rate_code"] = b(7) & 15;
    // The 18 bits come from bytes 8 and 9 and the top two bits of byte 10. The marker is bit 5 of
    // byte 10, and the 10-bit vbv size takes byte 10's low five bits and byte 11's top five. A 00
    // in byte 11 therefore clears its low five bits, so 112 reads as 96.
    e["bit_rate_value"] = b(8) << 10 | b(9) << 2 | b(10) >> 6;
    e["marker_bit"] = b(10) >> 5 & 1;
    e["vbv_buffer_size_value"] = (b(10) & 31) << 5 | b(11) >> 3;
    e["constrained_parameters_flag"] = b(11) >> 2 & 1;
    return header;
}

Plausibility plausibilityOf(const TracedUnit& header) {
    const int64_t width = header["horizontal_size_value"];
    const int64_t height = header["vertical_size_value"];
    const int64_t aspect = header["aspect_ratio_information"];
    const int64_t frameRate = header["frame_rate_code"];
    // bit_rate_value counts 400 bit/s, so multiplying by 4 gives units of 100 bit/s. For example,
    // 3FFFFh (262143) becomes 1048572, which is above 600000 and triggers rule 6.
    const int64_t bitRate = 4 * header["bit_rate_value"];  // in 100 bit/s, as the score counts
    const int64_t vbv = header["vbv_buffer_size_value"];
    const int64_t constrained = header["constrained_parameters_flag"];
    const int64_t area = width * height;

    Plausibility verdict;
    // The outright verdict is independent of the score; both are always computed.
    verdict.outright = header["marker_bit"] != 1 || width < 16 || height < 16 || width % 8 != 0 ||
                       height % 8 != 0 || aspect == 0 || frameRate == 0 || vbv == 0;
    // The side-ratio rules compare quotients; for these sizes that equals comparing products.
    auto ratioAbove = [&](int64_t r) { return width > r * height || height > r * width; };
    const struct {
        bool holds;
        int points;
    } rules[] = {
        {width < 320, 5},                           // 1
        {height < 240, 5},                          // 2
        {aspect > 4, 10},                           // 3
        {frameRate > 8, 10},                        // 4
        {area > 640000 && aspect < 3, 3},           // 5
        {bitRate > 600000, 5},                      // 6
        {bitRate < 14000, 5},                       // 7
        {area > 920000 && bitRate < 30000, 5},      // 8
        {area < 920000 && bitRate > 200000, 5},     // 9
        {vbv % 2 == 1, 3},                          // 10
        {vbv % 4 != 0, 1},                          // 11
        {area > 920000 && vbv < 100, 5},            // 12
        {area < 920000 && vbv > 200, 5},            // 13
        {constrained == 1 && width > 720, 5},       // 14
        {constrained == 1 && height > 576, 5},      // 15
        {constrained == 1 && frameRate > 5, 4},     // 16
        {constrained == 1 && vbv > 120, 5},         // 17
        {constrained == 1 && bitRate > 30000, 4},   // 18
        {constrained == 1 && bitRate > 100000, 6},  // 19
        {width < height, 2},                        // 20
        {ratioAbove(3), 5},                         // 21
        {ratioAbove(4), 5},                         // 22
        {ratioAbove(8), 5},                         // 23
    };
    // Rules are numbered from 1 in array order, matching the trailing comments. For 160 x 112 at
    // the default rate with an odd vbv size, rules 1, 2, 6, 9, 10 and 11 hold: 5+5+5+5+3+1 = 24.
    int number = 1;
    for (const auto& rule : rules) {
        if (rule.holds) {
            verdict.score += rule.points;
            // A space goes only between entries, giving "1:5 2:5" with no leading or trailing
            // separator.
            if (!verdict.rules.empty()) verdict.rules += ' ';
            verdict.rules += std::to_string(number);
            verdict.rules += ':';
            verdict.rules += std::to_string(rule.points);
        }
        ++number;
    }
    return verdict;
}

}  // namespace tessarwick::testing
