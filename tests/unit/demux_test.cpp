// The demuxer on small hand-made program and transport streams: which bytes make the video
// stream's elementary stream (ES), and that every ES byte is mapped to the file byte it came from.
#include "container/demux.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "report/report_sink.h"
#include "scan/scan_window.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated(std::size_t count, uint8_t value) { return Bytes(count, value); }

// A sequence header (aspect ratio code 2) and its extension, 22 bytes of ES.
Bytes headerBytes() {
    Bytes bytes(22);
    putSequenceHeader(bytes, 0);
    putSequenceExtension(bytes, 12);
    return bytes;
}

// ES filler without start codes.
Bytes filler(std::size_t count) { return repeated(count, 0x11); }

// --- Transport streams ---

struct TsPacket {
    int pid = 0x100;
    bool unitStart = false;
    int counter = 0;
    int adaptationLength = -1;  // -1: no adaptation field
    bool payload = true;
    bool transportError = false;
    Bytes bytes;  // the payload, filled up by the adaptation field's stuffing
};

// One 188-byte packet; the adaptation field grows so that the payload ends the packet.
Bytes tsPacket(const TsPacket& p) {
    Bytes packet{
        0x47, static_cast<uint8_t>((p.transportError ? 0x80 : 0) | (p.unitStart ? 0x40 : 0) | (p.pid >> 8)),
        static_cast<uint8_t>(p.pid & 0xFF), 0};
    std::size_t room = 184 - p.bytes.size();
    int adaptation = p.adaptationLength;
    if (adaptation < 0 && room > 0) adaptation = static_cast<int>(room) - 1;
    packet[3] =
        static_cast<uint8_t>((adaptation >= 0 ? 0x20 : 0) | (p.payload ? 0x10 : 0) | (p.counter & 15));
    if (adaptation >= 0) {
        packet.push_back(static_cast<uint8_t>(adaptation));
        if (adaptation > 0) packet.push_back(0x00);  // flags
        for (int i = 1; i < adaptation; ++i) packet.push_back(0xFF);
    }
    packet = packet + p.bytes;
    EXPECT_EQ(packet.size(), 188u);
    return packet;
}

// A PES header of a video stream with a PTS: 14 bytes.
Bytes videoPesHeader(uint16_t packetLength = 0) {
    return {0,
            0,
            1,
            0xE0,
            static_cast<uint8_t>(packetLength >> 8),
            static_cast<uint8_t>(packetLength),
            0x80,
            0x80,
            5,
            0x21,
            0,
            1,
            0,
            1};
}

// PAT naming the PMT on PID 0x1000; PMT naming MPEG-2 video (stream type 2) on 0x100.
Bytes patPacket() {
    Bytes section{0x00, 0xB0, 13, 0, 1, 0xC1, 0, 0, 0, 1, 0xF0, 0x00, 0, 0, 0, 0};
    return tsPacket({0, true, 0, -1, true, false, Bytes{0} + section});
}
Bytes pmtSection(int videoPid, uint8_t streamType = 2) {
    return {0x02,
            0xB0,
            18,
            0,
            1,
            0xC1,
            0,
            0,
            0xE1,
            0x00,
            0xF0,
            0x00,
            streamType,
            static_cast<uint8_t>(0xE0 | videoPid >> 8),
            static_cast<uint8_t>(videoPid),
            0xF0,
            0x00,
            0,
            0,
            0,
            0};
}

// --- Program streams ---

Bytes packHeader() { return {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8}; }
Bytes mpeg1PackHeader() { return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1}; }
Bytes pes(uint8_t streamId, const Bytes& header, const Bytes& payload, bool zeroLength = false) {
    const std::size_t length = zeroLength ? 0 : header.size() + payload.size();
    return Bytes{0, 0, 1, streamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)} +
           header + payload;
}
const Bytes kMpeg2PesHeader{0x80, 0x80, 5, 0x21, 0, 1, 0, 1};
// MPEG-1: two stuffing bytes, an STD buffer field, PTS and DTS.
const Bytes kMpeg1PesHeader{0xFF, 0xFF, 0x40, 0x20, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1};

struct DemuxCase {
    const char* name;
    Bytes file;
    Bytes expectedEs;
};

void PrintTo(const DemuxCase& c, std::ostream* out) { *out << c.name; }

struct Demuxed {
    Bytes es;
    std::vector<ElementaryRun> runs;
};

// Runs the demuxer over `file` in fills of `fillSize` bytes, keeping every run.
Demuxed demux(const Bytes& file, std::size_t fillSize) {
    TempDir dir;
    writeFile(dir.file("clip.mpg"), file);
    platform::FileHandle handle;
    EXPECT_EQ(platform::openVideoFile(dir.file("clip.mpg"), handle), platform::VideoOpening::opened);
    auto demuxer = std::make_unique<Demuxer>();
    Bytes head(std::min(file.size(), containerProbeBytes));
    platform::ReadOutcome read = platform::readFully(handle, head.data(), head.size());
    ContainerLayout layout = detectContainer(head.data(), read.bytesRead, file.size());
    Demuxed out;
    EXPECT_NE(layout.kind, ContainerKind::elementary);
    if (layout.kind == ContainerKind::elementary) return out;
    ForwardRead fileRead{handle, read.failureStatus};
    startDemux(*demuxer, layout, fileRead, file.size(), head.data(), read.bytesRead);
    Bytes buffer(fillSize);
    for (;;) {
        FillOutcome fill = fillElementaryStream(*demuxer, buffer.data(), buffer.size());
        out.es.insert(out.es.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(fill.bytes));
        out.runs.insert(out.runs.end(), demuxer->runs, demuxer->runs + demuxer->runCount);
        demuxer->runCount = 0;
        if (fill.ended) break;
    }
    platform::closeVideoFile(handle);
    return out;
}

// Every run maps ES bytes onto the same bytes of the file, and the runs cover the ES in order.
void expectRunsMatch(const Bytes& file, const Demuxed& d) {
    uint64_t covered = 0;
    for (const ElementaryRun& run : d.runs) {
        ASSERT_LE(run.fileOffset + run.length, file.size());
        ASSERT_LE(run.esOffset + run.length, d.es.size());
        for (uint32_t i = 0; i < run.length; ++i)
            ASSERT_EQ(file[run.fileOffset + i], d.es[run.esOffset + i]) << "ES byte " << run.esOffset + i;
        if (run.esOffset == covered) covered += run.length;
    }
    EXPECT_EQ(covered, d.es.size());
}

std::vector<DemuxCase> cases() {
    const Bytes header = headerBytes();
    std::vector<DemuxCase> c;
    {
        // A header split across three packets: 5 bytes, 4 bytes, the rest, each packet padded by
        // its adaptation field. PCR-like adaptation fields in front, as on a video PID.
        Bytes file = patPacket() + tsPacket({0x1000, true, 0, -1, true, false, Bytes{0} + pmtSection(0x100)});
        file = file + tsPacket({0x100, true, 0, -1, true, false,
                                videoPesHeader() + Bytes(header.begin(), header.begin() + 5)});
        file = file +
               tsPacket({0x100, false, 1, -1, true, false, Bytes(header.begin() + 5, header.begin() + 9)});
        file = file + tsPacket({0x100, false, 2, -1, true, false,
                                Bytes(header.begin() + 9, header.end()) + filler(50)});
        c.push_back({"ts_header_across_three_packets", file, header + filler(50)});
    }
    {
        // The PES header goes on into the next packet; an adaptation field fills a packet of the
        // video PID in between (no payload: its counter does not count); an audio packet adds
        // nothing. A packet with the transport error flag counts as decoders read it: here it
        // holds a whole header.
        const Bytes pesHeader = videoPesHeader();
        Bytes file = patPacket() + tsPacket({0x1000, true, 0, -1, true, false, Bytes{0} + pmtSection(0x100)});
        file = file +
               tsPacket({0x100, true, 0, -1, true, false, Bytes(pesHeader.begin(), pesHeader.begin() + 6)});
        file = file + tsPacket({0x100, false, 0, 183, false, false, {}});
        file = file + tsPacket({0x101, true, 0, -1, true, false, Bytes{0, 0, 1, 0xC0} + filler(20)});
        file = file + tsPacket({0x100, false, 1, -1, true, false,
                                Bytes(pesHeader.begin() + 6, pesHeader.end()) + filler(10)});
        file = file + tsPacket({0x100, false, 2, -1, true, true, header});
        file = file + tsPacket({0x100, false, 3, -1, true, false, filler(40)});
        c.push_back({"ts_pes_header_across_packets_and_error_flag", file, filler(10) + header + filler(40)});
    }
    {
        // A duplicate (the same counter and payload) adds nothing; the same counter with other
        // bytes is a discontinuity and counts. No PMT yet: the first PES with a video stream id
        // picks the PID. A PMT that comes later changes nothing.
        Bytes first = tsPacket({0x44, true, 5, -1, true, false, videoPesHeader() + header});
        Bytes file = first + first + tsPacket({0x44, false, 5, -1, true, false, filler(9)});
        file =
            file + patPacket() + tsPacket({0x1000, true, 0, -1, true, false, Bytes{0} + pmtSection(0x100)});
        file = file + tsPacket({0x44, false, 6, -1, true, false, filler(12)});
        c.push_back({"ts_duplicate_packets_and_pid_from_pes", file, header + filler(9) + filler(12)});
    }
    {
        // A PMT section spread over two packets picks the video PID; the other PID's video PES
        // is not taken. A unit start that is not a PES start adds nothing up to the next one.
        Bytes pmt = Bytes{0} + pmtSection(0x200);
        Bytes file = patPacket();
        file = file + tsPacket({0x1000, true, 0, -1, true, false, Bytes(pmt.begin(), pmt.begin() + 10)});
        file = file + tsPacket({0x1000, false, 1, -1, true, false, Bytes(pmt.begin() + 10, pmt.end())});
        file = file + tsPacket({0x100, true, 0, -1, true, false, videoPesHeader() + filler(7)});
        file = file + tsPacket({0x200, true, 0, -1, true, false, filler(6)});
        file = file + tsPacket({0x200, false, 1, -1, true, false, filler(5)});
        file = file +
               tsPacket({0x200, true, 2, -1, true, false, videoPesHeader(14 - 6 + 22) + header + filler(9)});
        c.push_back({"ts_pmt_in_two_packets_bounded_pes", file, header});
    }
    {
        // The program's first PMT lists only audio (stream type 3); the next one adds the video,
        // which its PES on another PID before it cannot take from it.
        Bytes file =
            patPacket() + tsPacket({0x1000, true, 0, -1, true, false, Bytes{0} + pmtSection(0x101, 3)});
        file = file + tsPacket({0x101, true, 0, -1, true, false, Bytes{0, 0, 1, 0xC0} + filler(20)});
        file = file + tsPacket({0x1000, true, 1, -1, true, false, Bytes{0} + pmtSection(0x100)});
        file = file + tsPacket({0x300, true, 0, -1, true, false, videoPesHeader() + filler(8)});
        file = file + tsPacket({0x100, true, 0, -1, true, false, videoPesHeader() + header});
        c.push_back({"ts_first_pmt_without_video", file, header});
    }
    {
        // Two recordings joined: the second begins with its PAT, PMT and a video packet whose
        // counter repeats the first's last one. A unit start that is not a PES start stops the
        // ES up to the next PES start.
        const Bytes pmt = tsPacket({0x1000, true, 0, -1, true, false, Bytes{0} + pmtSection(0x100)});
        Bytes file =
            patPacket() + pmt + tsPacket({0x100, true, 6, -1, true, false, videoPesHeader() + filler(30)});
        file = file + tsPacket({0x100, false, 7, -1, true, false, filler(4)});
        file = file + tsPacket({0x100, true, 8, -1, true, false, Bytes{0, 0, 2} + filler(5)});
        file = file + tsPacket({0x100, false, 9, -1, true, false, filler(6)});
        file =
            file + patPacket() + pmt + tsPacket({0x100, true, 9, -1, true, false, videoPesHeader() + header});
        c.push_back({"ts_joined_with_repeated_counter", file, filler(30) + filler(4) + header});
    }
    {
        // M2TS: a 4-byte prefix before every packet; the last packet is cut by the end of the file.
        Bytes file;
        const Bytes prefix{0x12, 0x34, 0x56, 0x78};
        Bytes packets[] = {patPacket(),
                           tsPacket({0x1000, true, 0, -1, true, false, Bytes{0} + pmtSection(0x100)}),
                           tsPacket({0x100, true, 0, -1, true, false, videoPesHeader() + header}),
                           tsPacket({0x100, false, 1, 0, true, false, filler(183)})};
        for (const Bytes& p : packets) file = file + prefix + p;
        file.resize(file.size() - 100);
        c.push_back({"m2ts_cut_packet", file, header + filler(83)});
    }
    {
        // Lost sync: garbage inside the stream is skipped up to the next run of sync bytes.
        Bytes file = patPacket() + tsPacket({0x1000, true, 0, -1, true, false, Bytes{0} + pmtSection(0x100)});
        file = file + tsPacket({0x100, true, 0, -1, true, false, videoPesHeader() + header});
        for (int i = 0; i < 3; ++i) file = file + tsPacket({0x1FFF, false, 0, -1, true, false, filler(184)});
        Bytes garbage = repeated(61, 0x5A);
        garbage[10] = 0x47;  // a lone sync byte does not start a run
        file = file + garbage;
        for (int i = 1; i <= 5; ++i) file = file + tsPacket({0x100, false, i, -1, true, false, filler(3)});
        c.push_back({"ts_garbage_then_sync", file, header + filler(15)});
    }
    {
        // A program stream: pack and system headers, MPEG-2 PES headers, audio and padding
        // skipped, the program end code stepped over, a second video stream left out.
        Bytes file = packHeader() + Bytes{0, 0, 1, 0xBB, 0, 6, 1, 2, 3, 4, 5, 6};
        file = file + pes(0xE0, kMpeg2PesHeader, Bytes(header.begin(), header.begin() + 7));
        file =
            file + packHeader() + pes(0xC0, {0x80, 0, 0}, filler(30)) + pes(0xE1, kMpeg2PesHeader, filler(8));
        file = file + Bytes{0, 0, 1, 0xB9} + packHeader();
        file = file + pes(0xE0, kMpeg2PesHeader, Bytes(header.begin() + 7, header.end()) + filler(5));
        file = file + pes(0xBE, {}, repeated(40, 0xFF));
        c.push_back({"ps_mpeg2", file, header + filler(5)});
    }
    {
        // MPEG-1 system stream: stuffing, STD buffer and time stamps in the PES header; a video
        // PES packet of length 0 runs to the next pack, over start codes below B9; garbage after a
        // pack is skipped up to the next pack; the last PES packet runs past the end of the file.
        Bytes file =
            mpeg1PackHeader() + pes(0xE0, kMpeg1PesHeader, Bytes(header.begin(), header.begin() + 3));
        file =
            file + pes(0xE0, {0x0F}, Bytes(header.begin() + 3, header.end()) + Bytes{0, 0, 1, 0xB2, 7}, true);
        file = file + mpeg1PackHeader() + Bytes{0x12, 0, 0, 1, 0x00, 0x5A, 0, 0} + mpeg1PackHeader();
        Bytes last = pes(0xE0, {0x0F}, filler(100));
        last.resize(last.size() - 40);
        file = file + last;
        c.push_back({"ps_mpeg1", file, header + Bytes{0, 0, 1, 0xB2, 7} + filler(60)});
    }
    {
        // The end of the file cuts the last pack header: an MPEG-2 one before its 7 declared
        // stuffing bytes, an MPEG-1 one after 9 of its 12 bytes. Nothing is read past the file.
        const Bytes cutMpeg2Pack{0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xFF};
        c.push_back({"ps_mpeg2_pack_cut_by_the_end",
                     packHeader() + pes(0xE0, kMpeg2PesHeader, header) + cutMpeg2Pack, header});
        const Bytes cutMpeg1Pack{0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1};
        c.push_back({"ps_mpeg1_pack_cut_by_the_end",
                     mpeg1PackHeader() + pes(0xE0, kMpeg1PesHeader, header) + cutMpeg1Pack, header});
    }
    return c;
}

class DemuxerFill : public ::testing::TestWithParam<DemuxCase> {};

TEST_P(DemuxerFill, TakesThePayloadOfTheVideoStreamAndMapsItToTheFile) {
    const DemuxCase& c = GetParam();
    for (std::size_t fillSize : {std::size_t{1} << 20, std::size_t{7}}) {
        SCOPED_TRACE("fills of " + std::to_string(fillSize) + " bytes");
        Demuxed d = demux(c.file, fillSize);
        EXPECT_EQ(hexBytes(d.es, 0, d.es.size()), hexBytes(c.expectedEs, 0, c.expectedEs.size()));
        expectRunsMatch(c.file, d);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, DemuxerFill, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<DemuxCase>& info) { return info.param.name; });

// The whole scan: a header split across three packets is found at the file offset of its byte 4
// and patched there and only there, and a byte-identical repeat of a packet gets the same change.
TEST(DemuxScanTest, PatchesASplitHeaderAtItsFileOffsetsAndInARepeatedPacket) {
    const Bytes header = headerBytes();
    Bytes file = patPacket() + tsPacket({0x1000, true, 0, -1, true, false, Bytes{0} + pmtSection(0x100)});
    const std::size_t second = file.size() + 188;
    file = file + tsPacket({0x100, true, 0, -1, true, false,
                            videoPesHeader() + Bytes(header.begin(), header.begin() + 5)});
    const Bytes middle =
        tsPacket({0x100, false, 1, -1, true, false, Bytes(header.begin() + 5, header.begin() + 9)});
    file = file + middle + middle;
    file = file + tsPacket({0x100, false, 2, -1, true, false,
                            Bytes(header.begin() + 9, header.end()) + filler(160)});
    while (file.size() < 3 * 4096) file = file + tsPacket({0x1FFF, false, 0, -1, true, false, filler(184)});

    TempDir dir;
    const std::string path = dir.file("clip.ts");
    writeFile(path, file);
    PatchRequest request;
    request.patchAll = true;
    request.demux = true;
    request.aspectRatio = 3;
    request.bitRate = 90000;
    ReportSink report;
    ASSERT_TRUE(openReportSink(report, true, path));
    platform::FileHandle handle;
    ASSERT_EQ(platform::openVideoFile(path, handle), platform::VideoOpening::opened);
    RunCounters counters;
    ScanRun run{request, report, counters};
    EXPECT_EQ(scanVideoFile(handle, file.size(), run), file.size());
    closeReportSink(report);

    // Header byte 4 is the last byte of the first video packet; bytes 5 to 8 are the second
    // packet's payload (and its copy's), 9 and on the third's.
    const std::size_t byte4 = second - 1;
    const std::string text = textOf(path + "-Tessarwick.log");
    EXPECT_NE(text.find("+ Sequenceheader found at " + std::to_string(byte4) + " ("), std::string::npos)
        << text;
    EXPECT_EQ(counters.headersFound, 1);
    EXPECT_EQ(counters.extensionsFound, 1);

    Bytes expected = file;
    Bytes patched = header;
    patched[7] = 0x33;                     // aspect ratio 3, frame rate 3
    patched[8] = 0x15, patched[9] = 0xF9;  // bit_rate_value 22500 (9 Mbit/s)
    patched[10] = static_cast<uint8_t>(patched[10] & 0x3F);
    for (std::size_t i = 5; i < 9; ++i) {
        expected[second + 188 - 4 + (i - 5)] = patched[i];
        expected[second + 2 * 188 - 4 + (i - 5)] = patched[i];
    }
    for (std::size_t i = 9; i < 12; ++i) expected[second + 3 * 188 - (22 - 9 + 160) + (i - 9)] = patched[i];
    const Bytes after = readFile(path);
    EXPECT_EQ(differingOffsets(after, expected), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace tessarwick::testing
