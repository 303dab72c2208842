// The report lines of an accepted sequence header and the bits its patches write.
#include "scan/header_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/patch_fields.h"
#include "support/report_capture.h"
#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick {
namespace {

using testing::Bytes;
using testing::HeaderSpec;
using testing::hexBytes;
using testing::makeRequest;
using testing::reportLines;
using testing::reportText;

// Two 4096-byte halves: a file offset is `firstBlock` times 4096 plus the index in the window, so
// block 2, index 4095 and the header's byte 4 give 8192 + 4095 + 4 = 12291.
constexpr std::size_t windowBytes = 8192;

// Holds everything the handler leaves behind for one header: the report text, the window bytes
// after patching, and the counters and patch state as they stand after the call.
struct HeaderOutcome {
    std::string report;
    Bytes window;
    RunCounters counters;
    HeaderPatchState state;
};

// Runs the header handler on a window holding `description` at `headerOffset`, with a report
// written to a real file.
HeaderOutcome handleHeader(const HeaderSpec& description, const PatchRequest& request,
                           std::size_t headerOffset = 0, int64_t firstBlock = 0, RunCounters counters = {},
                           HeaderPatchState state = {}) {
    // The window is filled with 0x5A so that any byte the handler writes outside the header shows
    // up. The caller's counters and state are the starting values, so earlier runs can be
    // replayed.
    HeaderOutcome outcome{"", Bytes(windowBytes, 0x5A), counters, state};
    testing::putSequenceHeader(outcome.window, headerOffset, description);
    testing::ReportCapture capture;
    // A report file that fails to open is recorded as a failure, but the handler still runs.
    EXPECT_TRUE(capture.opened());
    ScanWindow window{outcome.window.data(), firstBlock};
    ScanRun run{request, capture.sink, outcome.counters};
    // The counters read back from `outcome` are the ones the handler updated through `run`.
    processSequenceHeader(window, headerOffset, run, outcome.state);
    // The report is read only after the capture is closed, so every line written is in it.
    outcome.report = capture.close();
    return outcome;
}

// A 720 x 576 header at 9.8 Mbit/s whose bit_rate_value has its two low bits set, and
// whose quantiser-matrix flags (bits 1-0 of byte 11) are set: bytes 4-11 read
// 2D 02 40 23 17 ED E3 83.
HeaderSpec palHeader() {
    // 24503 × 400 = 9801200 bps. Since 24503 = 4 × 6125 + 3, its low two bits are 1, which makes
    // byte 10 begin with binary 11 (E3).
    HeaderSpec description;
    description.bitRateValue = 24503;
    description.lowBits = 3;
    return description;
}

// `lines` holds the seven field lines that follow the "found" line. `fieldsPatched` is the
// expected sum of the seven per-field counters.
struct FieldCase {
    const char* name;
    HeaderSpec header;
    PatchRequest request;
    std::array<const char*, 7> lines;
    const char* bytesAfter;  // header bytes 4 to 11
    uint16_t fieldsPatched;
};

// The aspect ratio goes in the high nibble of byte 7 and the frame rate in the low one, so codes 9
// and 15 give 9F.
HeaderSpec withCodes(uint8_t aspectRatio, uint8_t frameRate) {
    HeaderSpec description = palHeader();
    description.aspectRatio = aspectRatio;
    description.frameRate = frameRate;
    return description;
}

// Sets the 18-bit field. 0x3FFFF fills bytes 8 and 9 with FF. The top two bits of byte 10 are
// already 1, so E3 stays.
HeaderSpec withBitRateValue(uint32_t bitRateValue) {
    HeaderSpec description = palHeader();
    description.bitRateValue = bitRateValue;
    return description;
}

// Setting the flag sets bit 2 of byte 11, so 83 becomes 87.
HeaderSpec withFlag() {
    HeaderSpec description = palHeader();
    description.constrainedParameters = 1;
    return description;
}

TEST(HeaderFieldsTest, FieldLinesAndPatchedBytes) {
    const FieldCase cases[] = {
        {"nothing_requested",
         palHeader(),
         {},
         {"  horizontal size       : 720 px -> not patched",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 2 (4:3) -> not patched",
          "  frame rate            : 3 (25 fps) -> not patched",
          "  bit rate              : 9801200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "2D 02 40 23 17 ED E3 83",
         0},
        {"same_values_requested",
         palHeader(),
         makeRequest([](PatchRequest& r) {
             // A request equal to the file's value writes nothing and counts nothing, as this
             // case's zero shows.
             r.horizontalSize = 720;
             r.aspectRatio = 2;
             // The requested bit rate is in 100 bit/s units: 98012 × 100 = 9801200, the file's
             // 24503 × 400.
             r.bitRate = 98012;
             // In requests, 1 means false and 2 means true. The file's flag is 0, so this matches
             // it.
             r.constrainedParameters = 1;  // false
         }),
         {"  horizontal size       : 720 px -> not patched",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 2 (4:3) -> not patched",
          "  frame rate            : 3 (25 fps) -> not patched",
          "  bit rate              : 9801200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "2D 02 40 23 17 ED E3 83",
         0},
        {"horizontal_size_704",
         palHeader(),
         makeRequest([](PatchRequest& r) { r.horizontalSize = 704; }),
         {"  horizontal size       : 720 px -> patched to 704 px",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 2 (4:3) -> not patched",
          "  frame rate            : 3 (25 fps) -> not patched",
          "  bit rate              : 9801200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "2C 02 40 23 17 ED E3 83",
         1},
        {"sizes_1920x1088",
         palHeader(),
         makeRequest([](PatchRequest& r) {
             // The two 12-bit sizes pack as 780h and 440h, giving bytes 78 04 40. The second
             // nibble of 04 and all of 40 belong to the vertical size.
             r.horizontalSize = 1920;
             r.verticalSize = 1088;
         }),
         {"  horizontal size       : 720 px -> patched to 1920 px",
          "  vertical size         : 576 px -> patched to 1088 px",
          "  aspect ratio          : 2 (4:3) -> not patched",
          "  frame rate            : 3 (25 fps) -> not patched",
          "  bit rate              : 9801200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "78 04 40 23 17 ED E3 83",
         2},
        {"bit_rate_9000000",
         palHeader(),
         makeRequest([](PatchRequest& r) { r.bitRate = 90000; }),
         {"  horizontal size       : 720 px -> not patched",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 2 (4:3) -> not patched",
          "  frame rate            : 3 (25 fps) -> not patched",
          "  bit rate              : 9801200 bps -> patched to 9000000 bps",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "2D 02 40 23 15 F9 23 83",  // bits 7-6 of byte 10 cleared, marker and buffer bits kept
         1},
        {"all_seven_share_bytes",
         palHeader(),
         makeRequest([](PatchRequest& r) {
             // All seven fields change, so every patch must keep the neighbouring bits in each
             // shared byte.
             r.horizontalSize = 1920;
             r.verticalSize = 1088;
             r.aspectRatio = 3;
             r.frameRate = 4;
             r.bitRate = 90000;
             // 1023 is the largest 10-bit value. It is shown as 2046 kB (2 kB per unit), and it
             // fills the low five bits of byte 10 and the top five of byte 11.
             r.vbvBufferSize = 1023;
             r.constrainedParameters = 2;  // true
         }),
         {"  horizontal size       : 720 px -> patched to 1920 px",
          "  vertical size         : 576 px -> patched to 1088 px",
          "  aspect ratio          : 2 (4:3) -> patched to 3 (16:9)",
          "  frame rate            : 3 (25 fps) -> patched to 4 (29.97 fps)",
          "  bit rate              : 9801200 bps -> patched to 9000000 bps",
          "  vbv buffer size       : 112 (224 kB) -> patched to 1023 (2046 kB)",
          "  constrained parameters: 0 (false) -> patched to 1 (true)"},
         "78 04 40 34 15 F9 3F FF",
         7},
        {"unknown_codes_in_file",
         withCodes(9, 15),
         {},
         {"  horizontal size       : 720 px -> not patched",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 9 (unknown a/r) -> not patched",
          "  frame rate            : 15 (unknown fps) -> not patched",
          "  bit rate              : 9801200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "2D 02 40 9F 17 ED E3 83",
         0},
        {"unknown_codes_requested",
         palHeader(),
         makeRequest([](PatchRequest& r) {
             // Codes outside the named tables are still written and counted, and are labelled
             // "unknown".
             r.aspectRatio = 9;
             r.frameRate = 12;
         }),
         {"  horizontal size       : 720 px -> not patched",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 2 (4:3) -> patched to 9 (unknown a/r)",
          "  frame rate            : 3 (25 fps) -> patched to 12 (unknown fps)",
          "  bit rate              : 9801200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "2D 02 40 9C 17 ED E3 83",
         2},
        {"named_codes_at_the_ends_of_the_tables",
         withCodes(4, 8),
         makeRequest([](PatchRequest& r) {
             // Codes 1 and 4, and 1 and 8, are the ends of the named aspect-ratio and frame-rate
             // tables.
             r.aspectRatio = 1;
             r.frameRate = 1;
         }),
         {"  horizontal size       : 720 px -> not patched",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 4 (2.21:1) -> patched to 1 (1:1)",
          "  frame rate            : 8 (60 fps) -> patched to 1 (23.976 fps)",
          "  bit rate              : 9801200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "2D 02 40 11 17 ED E3 83",
         2},
        {"bit_rate_value_all_ones",
         withBitRateValue(0x3FFFF),
         {},
         {"  horizontal size       : 720 px -> not patched",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 2 (4:3) -> not patched",
          "  frame rate            : 3 (25 fps) -> not patched",
          "  bit rate              : 104857200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 0 (false) -> not patched"},
         "2D 02 40 23 FF FF E3 83",
         0},
        {"constrained_flag_cleared",
         withFlag(),
         makeRequest([](PatchRequest& r) { r.constrainedParameters = 1; }),  // false
         {"  horizontal size       : 720 px -> not patched",
          "  vertical size         : 576 px -> not patched",
          "  aspect ratio          : 2 (4:3) -> not patched",
          "  frame rate            : 3 (25 fps) -> not patched",
          "  bit rate              : 9801200 bps -> not patched",
          "  vbv buffer size       : 112 (224 kB) -> not patched",
          "  constrained parameters: 1 (true) -> patched to 0 (false)"},
         "2D 02 40 23 17 ED E3 83",  // from ... 87: bit 2 of byte 11 only
         1},
    };
    // Each case starts from a fresh window, counters and state.
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderOutcome outcome = handleHeader(c.header, c.request);
        // A header at window offset 0 in block 0 reports byte 4, the first byte after the start
        // code.
        EXPECT_EQ(outcome.report, reportText({"+ Sequenceheader found at 4 (4h)", c.lines[0], c.lines[1],
                                              c.lines[2], c.lines[3], c.lines[4], c.lines[5], c.lines[6]}));
        EXPECT_EQ(hexBytes(outcome.window, 4, 8), c.bytesAfter);
        const RunCounters& n = outcome.counters;
        // The per-field counts are summed, so one field counted twice would also fail the test.
        const uint16_t fieldsPatched = n.horizontalSizePatched + n.verticalSizePatched +
                                       n.aspectRatioPatched + n.frameRatePatched + n.bitRatePatched +
                                       n.vbvBufferSizePatched + n.constrainedParametersPatched;
        EXPECT_EQ(fieldsPatched, c.fieldsPatched);
        EXPECT_EQ(n.headersFound, 1);
        // `headersPatched` grows by one per header with any patched field, however many fields
        // changed.
        EXPECT_EQ(n.headersPatched, c.fieldsPatched != 0 ? 1 : 0);
        EXPECT_EQ(outcome.state.headerChanged, c.fieldsPatched != 0);
        // The sequence-header fields alone never set the extension flag.
        EXPECT_FALSE(outcome.state.extensionChanged);
        // Start code untouched, and not a byte beyond header byte 11.
        EXPECT_EQ(hexBytes(outcome.window, 0, 4), "00 00 01 B3");
        // Byte 12 is the first byte past the header and must keep its 0x5A fill.
        EXPECT_EQ(outcome.window[12], 0x5A);
    }
}

// Each case patches one field and checks both its own counter and that the patch state records
// only that field's bit.
TEST(HeaderFieldsTest, EachPatchCountsInItsOwnCounterAndMarksExtensionFields) {
    struct Case {
        const char* name;
        void (*fill)(PatchRequest&);
        // A pointer to the counter member that this case's field should raise to 1.
        uint16_t RunCounters::*counter;
        PatchFieldIndex field;
    };
    const Case cases[] = {
        {"horizontal_size", [](PatchRequest& r) { r.horizontalSize = 704; },
         &RunCounters::horizontalSizePatched, horizontalSizeField},
        {"vertical_size", [](PatchRequest& r) { r.verticalSize = 480; }, &RunCounters::verticalSizePatched,
         verticalSizeField},
        {"aspect_ratio", [](PatchRequest& r) { r.aspectRatio = 3; }, &RunCounters::aspectRatioPatched,
         aspectRatioField},
        {"frame_rate", [](PatchRequest& r) { r.frameRate = 4; }, &RunCounters::frameRatePatched,
         frameRateField},
        {"bit_rate", [](PatchRequest& r) { r.bitRate = 90000; }, &RunCounters::bitRatePatched, bitRateField},
        {"vbv_buffer_size", [](PatchRequest& r) { r.vbvBufferSize = 224; },
         &RunCounters::vbvBufferSizePatched, vbvBufferSizeField},
        {"constrained_parameters", [](PatchRequest& r) { r.constrainedParameters = 2; },
         &RunCounters::constrainedParametersPatched, constrainedParametersField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderOutcome outcome = handleHeader(palHeader(), makeRequest(c.fill));
        EXPECT_EQ(outcome.counters.*c.counter, 1);
        // Equality with the single bit shows that a one-field patch leaves every other field bit
        // clear.
        EXPECT_EQ(outcome.state.headerFieldsPatched, fieldBit(c.field));
        EXPECT_TRUE(outcome.state.headerChanged);
    }
}

TEST(HeaderFieldsTest, FoundLineGivesFileOffsetOfByte4) {
    struct Case {
        const char* name;
        int64_t firstBlock;
        std::size_t headerOffset;
        const char* line;
    };
    // The found line gives firstBlock × 4096 + headerOffset + 4, in decimal and in hex. The
    // past-4-GiB case shows the sum is held in 64 bits: 1048576 × 4096 + 4 = 4294967300.
    const Case cases[] = {
        {"start_of_file", 0, 0, "+ Sequenceheader found at 4 (4h)"},
        {"end_of_first_half", 2, 4095, "+ Sequenceheader found at 12291 (3003h)"},
        {"past_4_GiB", 1048576, 0, "+ Sequenceheader found at 4294967300 (100000004h)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderOutcome outcome = handleHeader(palHeader(), {}, c.headerOffset, c.firstBlock);
        // Only the first report line, up to its "\r\n", is compared.
        EXPECT_EQ(outcome.report.substr(0, outcome.report.find("\r\n")), c.line);
    }
}

TEST(HeaderFieldsTest, HeaderStraddlingTheHalvesIsPatchedAcrossThem) {
    PatchRequest r;
    r.horizontalSize = 1920;
    r.verticalSize = 1088;
    // At 4093 the start code spans bytes 4093 to 4096, across the 4096-byte boundary. The patched
    // sizes follow at 4097 and 4098.
    const HeaderOutcome outcome = handleHeader(palHeader(), r, 4093);
    EXPECT_EQ(hexBytes(outcome.window, 4093, 12), "00 00 01 B3 78 04 40 23 17 ED E3 83");
}

// A DVD pack header may begin at header byte 11 and cut the header in two. The fields in
// bytes 4 to 10 are the header's and are patched; the buffer size and the constrained flag
// reach into byte 11, the first 00 of the pack's start code, and are left alone.
TEST(HeaderFieldsTest, AHeaderCutByAPackHeaderKeepsThePackIntact) {
    Bytes bytes(windowBytes, 0x5A);
    testing::putSequenceHeader(bytes, 0, palHeader());
    // Writes 00 00 01 BA at bytes 11 to 14, replacing the header's byte 11 (83) with 00.
    testing::putStartCode(bytes, 11, 0xBA);
    PatchRequest r;
    r.aspectRatio = 3;
    // Both of these fields need bits of byte 11, which now belongs to the pack, so neither is
    // applied or counted.
    r.vbvBufferSize = 100;
    r.constrainedParameters = 2;
    testing::ReportCapture capture;
    RunCounters counters;
    HeaderPatchState state;
    ScanWindow window{bytes.data(), 0};
    ScanRun run{r, capture.sink, counters};
    processSequenceHeader(window, 0, run, state);
    std::vector<std::string> lines = reportLines(capture.close());
    // One "found" line and seven field lines.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], "  aspect ratio          : 2 (4:3) -> patched to 3 (16:9)");
    // The bytes are read as they stand: the buffer size's low bits come from the pack.
    EXPECT_EQ(lines[6], "  vbv buffer size       : 96 (192 kB) -> not patched");
    EXPECT_EQ(lines[7], "  constrained parameters: 0 (false) -> not patched");
    // Byte 7 becomes 33 (aspect 3, frame rate 3), and the pack's start code from byte 11 on is
    // untouched.
    EXPECT_EQ(hexBytes(bytes, 0, 15), "00 00 01 B3 2D 02 40 33 17 ED E3 00 00 01 BA");
    EXPECT_EQ(counters.vbvBufferSizePatched + counters.constrainedParametersPatched, 0);
    // Only the aspect ratio's bit is set, matching the one field written.
    EXPECT_EQ(state.headerFieldsPatched, fieldBit(aspectRatioField));
}

TEST(HeaderFieldsTest, CountersWrapFrom65535To0) {
    RunCounters full;
    // The counters are 16-bit unsigned, so one more increment wraps each of them to 0.
    full.headersFound = 65535;
    full.headersPatched = 65535;
    full.aspectRatioPatched = 65535;
    PatchRequest r;
    r.aspectRatio = 3;
    // The full counters are passed in as the starting values of the run.
    const HeaderOutcome outcome = handleHeader(palHeader(), r, 0, 0, full);
    EXPECT_EQ(outcome.counters.headersFound, 0);
    EXPECT_EQ(outcome.counters.headersPatched, 0);
    EXPECT_EQ(outcome.counters.aspectRatioPatched, 0);
}

TEST(HeaderFieldsTest, AcceptanceClearsThePreviousHeadersFlags) {
    HeaderPatchState previous;
    previous.headerChanged = true;
    previous.extensionChanged = true;
    // 0x7F sets all seven field bits, so any bit left over would show.
    previous.headerFieldsPatched = 0x7F;
    const HeaderOutcome outcome = handleHeader(palHeader(), {}, 0, 0, {}, previous);
    const HeaderPatchState& s = outcome.state;
    // Accepting a new header resets all three parts of the state, even though this header patches
    // nothing.
    EXPECT_FALSE(s.headerChanged || s.extensionChanged || s.headerFieldsPatched != 0);
}

}  // namespace
}  // namespace tessarwick
