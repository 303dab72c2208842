// /demux on program and transport streams made by ffmpeg at test time (once per ctest run), with sequence
// headers that pack, PES and TS packet headers split, and damaged copies of them. ffmpeg judges: the tool
// reports every header ffmpeg reads in the video stream, each at its place in the file, exactly as the plain
// scan reports the elementary stream (ES) that ffmpeg takes out of the file; after the run ffmpeg takes out
// the ES the plain scan makes of it, reads the new values in every header and decodes the same pictures; and
// no byte outside the video payload changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "real_streams/ffmpeg_oracle.h"
#include "real_streams/run_cache.h"
#include "real_streams/tool_report.h"
#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

// Requested for every case; none of them changes a decoded picture.
const std::vector<std::string> kRequest = {"/ar=3", "/fr=4", "/br=5000000", "/vbv=100", "/cp=1"};
constexpr int64_t kAspectRatio = 3, kFrameRate = 4, kBitRateValue = 5000000 / 400, kVbv = 100,
                  kConstrained = 1;

// Both quantiser matrices: 140-byte sequence headers, which cross packet ends more often.
const char* const kMatrix =
    "8,18,20,22,24,26,28,30,18,20,22,24,26,28,30,32,20,22,24,26,28,30,32,34,22,24,26,28,30,32,34,36,"
    "24,26,28,30,32,34,36,38,26,28,30,32,34,36,38,40,28,30,32,34,36,38,40,42,30,32,34,36,38,40,42,44";

RunResult ffmpeg(std::vector<std::string> arguments, const std::string& directory) {
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, directory);
}

// ffmpeg's elementary stream of the first video stream.
Bytes extractVideo(const std::string& path, const std::string& directory) {
    const std::string out = directory + "/extracted.es";
    RunResult run = ffmpeg({"-i", path, "-map", "0:v:0", "-c", "copy", "-f", "rawvideo", out}, directory);
    EXPECT_EQ(run.status, 0) << run.standardError;
    return readFile(out);
}

std::size_t findBytes(const Bytes& bytes, const Bytes& pattern, std::size_t from) {
    auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                          bytes.end(), pattern.begin(), pattern.end());
    return static_cast<std::size_t>(at - bytes.begin());
}

// A transport stream muxer starts every picture's PES packet with its headers, so a header
// there never crosses a packet end. Before each picture this puts user data of a growing length
// and a copy of the sequence header with its extension, which then lands at many places of
// the packets (user data stays with the picture it precedes).
Bytes withHeaderCopies(const Bytes& es) {
    const Bytes sequenceStart{0, 0, 1, 0xB3}, extensionStart{0, 0, 1, 0xB5}, pictureStart{0, 0, 1, 0};
    const std::size_t header = findBytes(es, sequenceStart, 0);
    const std::size_t extensionEnd = findBytes(es, extensionStart, header) + 10;
    const Bytes copy(es.begin() + static_cast<std::ptrdiff_t>(header),
                     es.begin() + static_cast<std::ptrdiff_t>(extensionEnd));
    Bytes out;
    std::size_t from = 0, pictures = 0;
    for (std::size_t at = findBytes(es, pictureStart, 0); at < es.size();
         at = findBytes(es, pictureStart, at + 4)) {
        out.insert(out.end(), es.begin() + static_cast<std::ptrdiff_t>(from),
                   es.begin() + static_cast<std::ptrdiff_t>(at));
        const std::size_t userDataLength = 140 + (pictures++ * 7) % 48;
        const Bytes userData{0, 0, 1, 0xB2};
        out.insert(out.end(), userData.begin(), userData.end());
        out.insert(out.end(), userDataLength - 4, 0x55);
        out.insert(out.end(), copy.begin(), copy.end());
        from = at;
    }
    out.insert(out.end(), es.begin() + static_cast<std::ptrdiff_t>(from), es.end());
    return out;
}

// Offset of the k-th 188-byte packet of `pid` whose payload begins a PES packet.
std::size_t unitStartPacket(const Bytes& ts, int pid, std::size_t k) {
    for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const int packetPid = (ts[at + 1] & 0x1F) << 8 | ts[at + 2];
        if (packetPid == pid && (ts[at + 1] & 0x40) && k-- == 0) return at;
    }
    return ts.size();
}

constexpr int kVideoPid = 0x100;  // ffmpeg's first elementary stream PID

// The streams of the cases, made once per ctest run (run_cache.h).
struct Streams {
    std::string directory;
    std::string failure;         // why they could not be made
    std::size_t repeatedAt = 0;  // repeated_packet.ts: the first of the two equal packets

    std::string path(const std::string& name) const { return directory + "/" + name; }
};

// Makes the streams in `directory`; answers "" or why they could not be made.
std::string makeStreams(const std::string& directory) {
    std::string failure;
    auto path = [&](const std::string& name) { return directory + "/" + name; };
    auto make = [&](std::vector<std::string> arguments) {
        if (!failure.empty()) return;
        RunResult run = ffmpeg(arguments, directory);
        if (run.status != 0) failure = joined(arguments) + ": " + run.standardError;
    };
    const std::vector<std::string> exact{"-map_metadata", "-1", "-fflags", "+bitexact", "-threads", "1"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> tone{"-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=48000:duration=1.2"};
    // MPEG-2 with matrices, a GOP of 3: a sequence header every three pictures.
    make(with({"-f",
               "lavfi",
               "-i",
               "testsrc2=size=352x288:rate=25:duration=1.2",
               "-c:v",
               "mpeg2video",
               "-flags",
               "+bitexact",
               "-aspect",
               "4:3",
               "-q:v",
               "10",
               "-maxrate",
               "4M",
               "-bufsize",
               "1835008",
               "-g",
               "3",
               "-bf",
               "1",
               "-intra_matrix",
               kMatrix,
               "-inter_matrix",
               kMatrix},
              with(exact, {"-f", "mpeg2video", "mpeg2.m2v"})));
    // A second, different video for the program stream with two.
    make(with(
        {"-f", "lavfi", "-i", "smptebars=size=176x144:rate=25:duration=1.2", "-c:v", "mpeg2video", "-flags",
         "+bitexact", "-aspect", "16:9", "-q:v", "10", "-maxrate", "2M", "-bufsize", "917504", "-g", "4"},
        with(exact, {"-f", "mpeg2video", "second.m2v"})));
    if (!failure.empty()) return failure;
    writeFile(path("copies.m2v"), withHeaderCopies(readFile(path("mpeg2.m2v"))));
    const std::vector<std::string> es{"-fflags", "+genpts", "-r", "25", "-f", "mpegvideo", "-i"};
    // DVD-style program stream in 512-byte packs, with AC-3 audio.
    make(with(with(es, {"mpeg2.m2v"}),
              with(tone, with({"-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "ac3", "-b:a", "192k"},
                              with(exact, {"-f", "dvd", "-packetsize", "512", "dvd_small_packs.vob"})))));
    // MPEG-1 system stream in 300-byte packs, with MP2 audio.
    make(with(
        {"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=1.2"},
        with(tone,
             with({"-map", "0:v", "-map", "1:a", "-c:v", "mpeg1video",    "-flags", "+bitexact",     "-q:v",
                   "6",    "-g",  "4",    "-bf", "1",    "-intra_matrix", kMatrix,  "-inter_matrix", kMatrix,
                   "-c:a", "mp2", "-b:a", "128k"},
                  with(exact, {"-f", "mpeg", "-packetsize", "300", "mpeg1_system.mpg"})))));
    // Transport stream (PCR on the video PID) and M2TS of the ES with header copies.
    const std::vector<std::string> tsInput =
        with(with(es, {"copies.m2v"}),
             with(tone, {"-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "mp2", "-b:a", "64k"}));
    make(with(tsInput, with(exact, {"-f", "mpegts", "transport.ts"})));
    make(with(tsInput, with(exact, {"-f", "mpegts", "-mpegts_m2ts_mode", "1", "transport.m2ts"})));
    // Two video streams in one program stream.
    make(with(with(es, {"mpeg2.m2v"}),
              with(with(es, {"second.m2v"}),
                   with({"-map", "0:v", "-map", "1:v", "-c", "copy"},
                        with(exact, {"-f", "vob", "-packetsize", "1024", "two_videos.vob"})))));
    if (!failure.empty()) return failure;

    // Damaged copies. A program stream cut inside a video PES packet.
    Bytes vob = readFile(path("dvd_small_packs.vob"));
    std::size_t cut = vob.size() * 2 / 3;
    while (!(vob[cut] == 0 && vob[cut + 1] == 0 && vob[cut + 2] == 1 && vob[cut + 3] == 0xE0)) ++cut;
    vob.resize(cut + 200);
    writeFile(path("cut_in_pes.vob"), vob);
    // A transport stream with a video packet's sync byte corrupted and garbage before a
    // later packet.
    Bytes ts = readFile(path("transport.ts"));
    Bytes garbled = ts;
    garbled[unitStartPacket(ts, kVideoPid, 3) + 188] = 0x00;
    const std::size_t garbage = unitStartPacket(ts, kVideoPid, 6) + 188;
    garbled.insert(garbled.begin() + static_cast<std::ptrdiff_t>(garbage), 77, 0x5A);
    writeFile(path("sync_lost.ts"), garbled);
    // A transport stream with a video packet twice: one that begins a PES packet with a whole
    // sequence header and extension (150 bytes), so that ffmpeg, which keeps the copy, reads
    // two whole headers there.
    Bytes doubled = ts;
    std::size_t repeated = ts.size();
    for (std::size_t k = 1; repeated == ts.size(); ++k) {
        const std::size_t packet = unitStartPacket(ts, kVideoPid, k);
        if (packet == ts.size()) break;
        const std::size_t header = findBytes(ts, Bytes{0, 0, 1, 0xB3}, packet);
        if (header + 150 <= packet + 188) repeated = packet;
    }
    if (repeated == ts.size()) return "no video packet of transport.ts holds a whole sequence header";
    writeText(path("repeated_at"), std::to_string(repeated));
    doubled.insert(doubled.begin() + static_cast<std::ptrdiff_t>(repeated + 188),
                   ts.begin() + static_cast<std::ptrdiff_t>(repeated),
                   ts.begin() + static_cast<std::ptrdiff_t>(repeated + 188));
    writeFile(path("repeated_packet.ts"), doubled);
    // Two recordings joined end to end, the first cut after a video packet whose continuity
    // counter the second's first video packet repeats (ffmpeg counts each PID from 0).
    std::size_t joinAt = ts.size();
    for (std::size_t at = ts.size() / 2; at + 188 <= ts.size() && joinAt == ts.size(); at += 188) {
        const int packetPid = (ts[at + 1] & 0x1F) << 8 | ts[at + 2];
        if (packetPid == kVideoPid && (ts[at + 3] & 0x0F) == 0) joinAt = at + 188;
    }
    Bytes joinedFile(ts.begin(), ts.begin() + static_cast<std::ptrdiff_t>(joinAt));
    joinedFile.insert(joinedFile.end(), ts.begin(), ts.end());
    writeFile(path("joined.ts"), joinedFile);
    return "";
}

const Streams& streams() {
    static const Streams made = [] {
        Streams s;
        const MadeDirectory directory = cachedDirectory("demux_streams", makeStreams);
        s.directory = directory.path;
        s.failure = directory.failure;
        if (s.failure.empty()) s.repeatedAt = std::stoull(textOf(s.path("repeated_at")));
        return s;
    }();
    return made;
}

struct DemuxCase {
    const char* name;
    const char* stream;   // made by ffmpeg for the test, or committed when `committed`
    bool committed;       // a fixture of tests/fixtures, written by another muxer
    bool splitHeaders;    // the container splits headers: a scan without /demux misses some
    bool repeatedPacket;  // the stream holds a video packet twice
};

void PrintTo(const DemuxCase& c, std::ostream* out) { *out << c.name; }

// A run's report without what differs between a run on the container and a run on its ES:
// the echo, the offsets and the time.
std::vector<std::string> reportBody(const std::string& report) {
    std::vector<std::string> body;
    for (const std::string& line : reportLines(report))
        if (line.rfind("+ ", 0) != 0 && line.rfind("* ", 0) != 0 && line.rfind("# time", 0) != 0)
            body.push_back(line);
    return body;
}

std::vector<uint64_t> foundOffsets(const std::string& report) {
    std::vector<uint64_t> offsets;
    for (const std::string& line : reportLines(report)) {
        std::size_t at = line.find(" found at ");
        if (line.rfind("+ ", 0) == 0 && at != std::string::npos)
            offsets.push_back(std::stoull(line.substr(at + 10)));
    }
    return offsets;
}

std::string runOn(const std::string& path, const std::string& directory, bool demux) {
    std::vector<std::string> arguments{"/f=" + path, "/all", "/log"};
    arguments.insert(arguments.end(), kRequest.begin(), kRequest.end());
    if (demux) arguments.push_back("/DEMUX");
    RunResult run = runTool(arguments, directory);
    EXPECT_EQ(run.status, 0) << run.standardError;
    return textOf(path + "-Tessarwick.log");
}

class RealStreamDemux : public ::testing::TestWithParam<DemuxCase> {};

TEST_P(RealStreamDemux, PatchesEveryHeaderOfTheVideoStreamAndNothingElse) {
    SKIP_WITHOUT_FFMPEG();
    ASSERT_EQ(streams().failure, "");
    const DemuxCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.file(c.stream);
    const Bytes before = readFile(c.committed ? fixturePath(c.stream) : streams().path(c.stream));
    writeFile(file, before);

    // What ffmpeg reads before the run, and the plain scan of the ES it takes out.
    const HeaderTrace traceBefore = traceHeaders(file);
    ASSERT_GT(traceBefore.headers.size(), 0u);
    const DecodedFrames framesBefore = decodeFrames(file);
    const Bytes esBefore = extractVideo(file, dir.path());
    writeFile(dir.file("plain.es"), esBefore);
    const std::string plainReport = runOn(dir.file("plain.es"), dir.path(), false);
    const Bytes esPatched = readFile(dir.file("plain.es"));

    if (c.splitHeaders) {
        writeFile(dir.file("plain.container"), before);
        const ToolReport plainContainer =
            parseToolReport(runOn(dir.file("plain.container"), dir.path(), false));
        const ToolReport plainEs = parseToolReport(plainReport);
        EXPECT_TRUE(plainContainer.headers.size() < plainEs.headers.size() ||
                    plainContainer.extensionCount() < plainEs.extensionCount())
            << "no header here is split by the container";
    }

    const std::string report = runOn(file, dir.path(), true);
    const std::vector<std::string> lines = reportLines(report);
    const std::size_t firstField = 2 + kRequest.size();  // after the build, file and echo lines
    ASSERT_GT(lines.size(), firstField + 1);
    EXPECT_EQ(lines[firstField], "* Parameter given: /all");
    EXPECT_EQ(lines[firstField + 1], "* Parameter given: /demux");

    // Every header ffmpeg reads is reported, as the plain scan of the ES reports it. ffmpeg keeps
    // a repeated packet (and its trace then loses a header), so there the count is that of the
    // stream without the repeat.
    const std::size_t tracedHeaders = c.repeatedPacket
                                          ? traceHeaders(streams().path("transport.ts")).headers.size()
                                          : traceBefore.headers.size();
    EXPECT_EQ(parseToolReport(report).headers.size(), tracedHeaders);
    if (!c.repeatedPacket) {
        EXPECT_EQ(reportBody(report), reportBody(plainReport));
    }
    // Each at the file byte that holds the ES byte the plain scan names.
    const std::vector<uint64_t> physical = foundOffsets(report), inEs = foundOffsets(plainReport);
    for (std::size_t i = 0; i < physical.size() && !c.repeatedPacket; ++i) {
        ASSERT_EQ(physical.size(), inEs.size());
        ASSERT_LT(physical[i], before.size());
        EXPECT_EQ(before[physical[i]], esBefore[inEs[i]]) << "found line " << i;
        if (i > 0) {
            EXPECT_GT(physical[i], physical[i - 1]);
        }
    }

    // After the run: the ES the plain scan made, the new values in every header ffmpeg reads,
    // the same pictures.
    const Bytes after = readFile(file);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(extractVideo(file, dir.path()) == esPatched) << "the ES after the run";
    const HeaderTrace traceAfter = traceHeaders(file);
    ASSERT_EQ(traceAfter.headers.size(), traceBefore.headers.size());
    for (std::size_t i = 0; i < traceAfter.headers.size(); ++i) {
        const TracedUnit& header = traceAfter.headers[i].header;
        SCOPED_TRACE("traced header " + std::to_string(i));
        EXPECT_EQ(header["aspect_ratio_information"], kAspectRatio);
        EXPECT_EQ(header["frame_rate_code"], kFrameRate);
        EXPECT_EQ(header["bit_rate_value"], kBitRateValue);
        EXPECT_EQ(header["vbv_buffer_size_value"], kVbv);
        EXPECT_EQ(header["constrained_parameters_flag"], kConstrained);
    }
    const DecodedFrames framesAfter = decodeFrames(file);
    EXPECT_EQ(framesAfter.md5s, framesBefore.md5s);

    // Every changed file byte holds a changed ES byte: as many changed as in the ES (where
    // ffmpeg's ES holds a repeated packet twice, the copy changed as the packet it repeats).
    if (c.repeatedPacket) {
        const std::size_t repeat = streams().repeatedAt;
        const Bytes original(after.begin() + static_cast<std::ptrdiff_t>(repeat),
                             after.begin() + static_cast<std::ptrdiff_t>(repeat + 188));
        const Bytes copy(after.begin() + static_cast<std::ptrdiff_t>(repeat + 188),
                         after.begin() + static_cast<std::ptrdiff_t>(repeat + 376));
        EXPECT_EQ(copy, original) << "the repeated packet";
        Bytes originalBefore(before.begin() + static_cast<std::ptrdiff_t>(repeat),
                             before.begin() + static_cast<std::ptrdiff_t>(repeat + 188));
        const std::size_t repeatChanges = differingOffsets(originalBefore, original).size();
        EXPECT_GT(repeatChanges, 0u) << "the repeated packet holds no patched byte";
    }
    EXPECT_EQ(differingOffsets(before, after).size(), differingOffsets(esBefore, esPatched).size());
}

const DemuxCase kCases[] = {
    {"dvd_small_packs", "dvd_small_packs.vob", false, true, false},
    {"mpeg1_system", "mpeg1_system.mpg", false, true, false},
    {"transport_pcr_on_video", "transport.ts", false, true, false},
    {"m2ts", "transport.m2ts", false, true, false},
    {"two_videos", "two_videos.vob", false, false, false},
    {"cut_in_pes", "cut_in_pes.vob", false, true, false},
    {"sync_lost_with_garbage", "sync_lost.ts", false, true, false},
    {"repeated_packet", "repeated_packet.ts", false, true, true},
    {"joined_with_repeated_counter", "joined.ts", false, true, false},
    // Other muxers (tests/fixtures/make_muxer_fixtures.sh).
    {"vlc_unaligned_ts", "vlc_unaligned.ts", true, true, false},
    {"vlc_small_pes_ps", "vlc_small_pes.mpg", true, true, false},
    {"gstreamer_remux_ts", "gst_remux.ts", true, true, false},
    {"ps2ts_first_pmt_without_video", "ps2ts_audio_first.ts", true, true, false},
};

INSTANTIATE_TEST_SUITE_P(Streams, RealStreamDemux, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DemuxCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessarwick::testing
