// The MPEG-2 sequence extension after an accepted header: when it is taken, its report
// lines, its patches, and the clearing of the extension bits of patched header fields.
#include "scan/extension_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/header_fields.h"
#include "support/report_capture.h"
#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick {
namespace {

using testing::Bytes;
using testing::ExtensionSpec;
using testing::HeaderSpec;
using testing::hexBytes;
using testing::makeRequest;
using testing::reportText;

// Size of every test window. The default `Layout` puts the whole window inside the file, so only
// the cut-off test limits what the handler may read.
constexpr std::size_t windowBytes = 8192;

// Builds an extension description from the three fields the report names. Every other field keeps
// `ExtensionSpec`'s defaults.
ExtensionSpec extension(uint8_t profile, uint8_t level, uint8_t chromaFormat = 1) {
    ExtensionSpec description;
    description.profile = profile;
    description.level = level;
    description.chromaFormat = chromaFormat;
    return description;
}

// Everything one handler call leaves behind: the captured report text, the window bytes after
// patching, the counters and the patch state. This lets each case check all four together.
struct Outcome {
    std::string report;
    Bytes window;
    RunCounters counters;
    HeaderPatchState state;
};

// A window (filled with 5A) holding a 720 x 576 header at `headerOffset` and, 12 bytes
// on, the start code that `place` writes there.
struct Layout {
    // Offset of the sequence header inside the window. The cases show the found line's file offset
    // is `firstBlock` × 4096 + `headerOffset` + `nextStartDistance` + 4.
    std::size_t headerOffset = 0;
    int64_t firstBlock = 0;
    // Distance from the header's first byte to the next start code, passed unchanged to the
    // handler. 12 places the start code right after a header that carries no matrices.
    uint16_t nextStartDistance = 12;
    // How many window bytes belong to the file. The handler reads none at or past it.
    std::size_t bytesInStream = windowBytes;
};

// Only the extension handler runs, as after a header in which nothing was patched.
template <typename Place>
Outcome handleExtension(Place place, const PatchRequest& request, const Layout& layout = {}) {
    // Counters and state are value-initialised, so every counter starts at 0 and the state reports
    // nothing changed.
    Outcome outcome{"", Bytes(windowBytes, 0x5A), {}, {}};
    testing::putSequenceHeader(outcome.window, layout.headerOffset, HeaderSpec{});
    // Each test chooses what follows the header: a sequence extension, another start code, or an
    // extension with another identifier.
    place(outcome.window, layout.headerOffset + layout.nextStartDistance);
    testing::ReportCapture capture;
    // EXPECT rather than ASSERT, because the helper must still return an `Outcome`.
    EXPECT_TRUE(capture.opened());
    ScanWindow window{outcome.window.data(), layout.firstBlock, layout.bytesInStream};
    ScanRun run{request, capture.sink, outcome.counters};
    // Only the extension handler is called, on a fresh state. No header field counts as patched,
    // and any extension bits stay as written.
    processSequenceExtension(window, layout.headerOffset, layout.nextStartDistance, run, outcome.state);
    outcome.report = capture.close();
    return outcome;
}

// The lambda copies the description by value, so the placer stays valid after the caller's spec
// goes out of scope.
auto sequenceExtension(const ExtensionSpec& description) {
    return [description](Bytes& bytes, std::size_t at) {
        testing::putSequenceExtension(bytes, at, description);
    };
}

// Header at 0 plus distance 12 puts the start code at 12, so extension byte 4 sits at 16 (10h).
constexpr const char foundAt16[] = "+ Sequence extension found at 16 (10h)";

// `fill` may be null and edits the request for one case. `bytes4And5` is the hex of window bytes
// 16 and 17. `fieldsPatched` is the expected sum of the four per-field counters.
struct ExtensionCase {
    const char* name;
    ExtensionSpec description;
    void (*fill)(PatchRequest&);
    std::vector<std::string> lines;
    const char* bytes4And5;
    uint16_t fieldsPatched;
};

TEST(ExtensionFieldsTest, FieldLinesAndPatchedBytes) {
    // Default byte 5 is 82. Setting its bit 0 makes it 83, which shows that patching level,
    // progressive and chroma keeps that neighbouring bit.
    ExtensionSpec lowBitOfByte5 = extension(4, 8);
    lowBitOfByte5.horizontalSizeExtension = 2;  // bit 0 of byte 5 set, bit 7 of byte 6 clear
    // Byte 4 holds identifier 1 in its high nibble and the profile in its low nibble: profile 4
    // gives 14, profile 8 gives 18. Byte 5 holds the level in its high nibble, progressive in bit
    // 3, chroma in bits 2–1 and a horizontal-size bit in bit 0. Level 8 with chroma 1 gives 82.
    const ExtensionCase cases[] = {
        {"main_profile_main_level",
         extension(4, 8),
         nullptr,
         {foundAt16, "  profile               : 4 (MP) -> not patched",
          "  level                 : 8 (ML) -> not patched",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 1 (4:2:0) -> not patched"},
         "14 82",
         0},
        {"same_values_requested",
         extension(4, 8),
         [](PatchRequest& r) {
             // The request stores progressive as value + 1, so 1 asks for false. Asking for values
             // already present patches nothing and counts nothing.
             r.profile = 4;
             r.level = 8;
             r.progressiveSequence = 1;  // false
             r.chromaFormat = 1;
         },
         {foundAt16, "  profile               : 4 (MP) -> not patched",
          "  level                 : 8 (ML) -> not patched",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 1 (4:2:0) -> not patched"},
         "14 82",
         0},
        {"escape_profile_requested_level_kept",
         extension(4, 8),
         [](PatchRequest& r) { r.profile = 8; },
         {foundAt16, "  profile               : 4 (MP) -> patched to 8 (Escape P@L, see level)",
          "  level                 : 8 (unknown P@L) -> not patched",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 1 (4:2:0) -> not patched"},
         "18 82",
         1},
        {"escape_profile_and_level_11",
         extension(4, 8),
         [](PatchRequest& r) {
             // The level's name follows the profile as patched. Level 8 reads "unknown P@L" once
             // the profile becomes 8. Level 11 then reads as an escape level.
             r.profile = 8;
             r.level = 11;
         },
         {foundAt16, "  profile               : 4 (MP) -> patched to 8 (Escape P@L, see level)",
          "  level                 : 8 (unknown P@L) -> patched to 11 (MVP@H-14)",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 1 (4:2:0) -> not patched"},
         "18 B2",  // profile bits 1000, level bits 1011
         2},
        {"422_stream",
         extension(8, 5, 2),
         nullptr,
         {foundAt16, "  profile               : 8 (Escape P@L, see level) -> not patched",
          "  level                 : 5 (422P@ML) -> not patched",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 2 (4:2:2) -> not patched"},
         "18 54",
         0},
        {"main_profile_requested_on_422_stream",
         extension(8, 5, 2),
         [](PatchRequest& r) { r.profile = 4; },
         {foundAt16, "  profile               : 8 (Escape P@L, see level) -> patched to 4 (MP)",
          "  level                 : 5 (unknown level) -> not patched",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 2 (4:2:2) -> not patched"},
         "14 54",
         1},
        {"escape_level_requested_on_422_stream",
         extension(8, 5, 2),
         [](PatchRequest& r) { r.level = 2; },
         {foundAt16, "  profile               : 8 (Escape P@L, see level) -> not patched",
          "  level                 : 5 (422P@ML) -> patched to 2 (422P@HL)",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 2 (4:2:2) -> not patched"},
         "18 24",
         1},
        {"profile_6_without_name",
         extension(4, 8),
         [](PatchRequest& r) { r.profile = 6; },
         {foundAt16, "  profile               : 4 (MP) -> patched to 6 (unknown profile)",
          "  level                 : 8 (ML) -> not patched",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 1 (4:2:0) -> not patched"},
         "16 82",
         1},
        {"progressive_requested",
         extension(4, 8),
         [](PatchRequest& r) { r.progressiveSequence = 2; },  // true
         {foundAt16, "  profile               : 4 (MP) -> not patched",
          "  level                 : 8 (ML) -> not patched",
          "  progressive sequence  : 0 (false) -> patched to 1 (true)",
          "  chroma subsampling    : 1 (4:2:0) -> not patched"},
         "14 8A",  // bit 3 of byte 5 only
         1},
        {"chroma_422_requested",
         extension(4, 8),
         [](PatchRequest& r) { r.chromaFormat = 2; },
         {foundAt16, "  profile               : 4 (MP) -> not patched",
          "  level                 : 8 (ML) -> not patched",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 1 (4:2:0) -> patched to 2 (4:2:2)"},
         "14 84",  // bit 2 set, bit 1 cleared
         1},
        {"level_progressive_chroma_share_byte_5",
         lowBitOfByte5,
         [](PatchRequest& r) {
             // Three fields change in one byte, from 83 to 4F. Each gets its own counter, while
             // `extensionsPatched` still rises by only one.
             r.level = 4;
             r.progressiveSequence = 2;
             r.chromaFormat = 3;
         },
         {foundAt16, "  profile               : 4 (MP) -> not patched",
          "  level                 : 8 (ML) -> patched to 4 (HL)",
          "  progressive sequence  : 0 (false) -> patched to 1 (true)",
          "  chroma subsampling    : 1 (4:2:0) -> patched to 3 (4:4:4)"},
         "14 4F",  // from 83: 0100 1 11 and bit 0 kept
         3},
        {"reserved_chroma_code_0",
         extension(4, 8, 0),
         nullptr,
         {foundAt16, "  profile               : 4 (MP) -> not patched",
          "  level                 : 8 (ML) -> not patched",
          "  progressive sequence  : 0 (false) -> not patched",
          "  chroma subsampling    : 0 (reserved) -> not patched"},
         "14 80",
         0},
    };
    // Each case runs in its own fresh window, so counters and state never carry over between
    // cases.
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = handleExtension(sequenceExtension(c.description), makeRequest(c.fill));
        EXPECT_EQ(outcome.report, reportText(c.lines));
        // The extension starts at window byte 12, so its bytes 4 and 5 are window bytes 16 and 17.
        EXPECT_EQ(hexBytes(outcome.window, 16, 2), c.bytes4And5);
        const RunCounters& n = outcome.counters;
        EXPECT_EQ(n.profilePatched + n.levelPatched + n.progressiveSequencePatched + n.chromaFormatPatched,
                  c.fieldsPatched);
        EXPECT_EQ(n.extensionsFound, 1);
        // An extension counts once as patched, however many of its fields change.
        EXPECT_EQ(n.extensionsPatched, c.fieldsPatched != 0 ? 1 : 0);
        EXPECT_EQ(outcome.state.extensionChanged, c.fieldsPatched != 0);
        // The extension handler never marks the header as changed.
        EXPECT_FALSE(outcome.state.headerChanged);
        // Nothing but bytes 4 and 5 of the extension may change.
        Bytes expected(windowBytes, 0x5A);
        testing::putSequenceHeader(expected, 0, HeaderSpec{});
        testing::putSequenceExtension(expected, 12, c.description);
        for (std::size_t offset : testing::differingOffsets(expected, outcome.window))
            EXPECT_TRUE(offset == 16 || offset == 17) << "byte " << offset << " changed";
    }
}

// The cases show level names keyed on the escape bit of the profile. With that bit set (8 or 15)
// levels read as 422P or MVP combinations; without it they read as plain levels. Profile 15 itself
// still reads as unknown.
TEST(ExtensionFieldsTest, NameTexts) {
    struct Case {
        uint8_t profile, level, chroma;
        const char* profileText;
        const char* levelText;
        const char* chromaText;
    };
    const Case cases[] = {
        {1, 2, 3, "1 (HP)", "2 (HPL)", "3 (4:4:4)"},
        {2, 4, 1, "2 (SPT)", "4 (HL)", "1 (4:2:0)"},
        {3, 6, 1, "3 (SNR)", "6 (H-14)", "1 (4:2:0)"},
        {5, 10, 1, "5 (SP)", "10 (LL)", "1 (4:2:0)"},
        {4, 3, 1, "4 (MP)", "3 (unknown level)", "1 (4:2:0)"},
        {0, 8, 1, "0 (unknown profile)", "8 (ML)", "1 (4:2:0)"},
        {8, 2, 2, "8 (Escape P@L, see level)", "2 (422P@HL)", "2 (4:2:2)"},
        {8, 10, 1, "8 (Escape P@L, see level)", "10 (MVP@HL)", "1 (4:2:0)"},
        {8, 11, 1, "8 (Escape P@L, see level)", "11 (MVP@H-14)", "1 (4:2:0)"},
        {8, 13, 1, "8 (Escape P@L, see level)", "13 (MVP@ML)", "1 (4:2:0)"},
        {8, 14, 1, "8 (Escape P@L, see level)", "14 (MVP@LL)", "1 (4:2:0)"},
        {8, 0, 1, "8 (Escape P@L, see level)", "0 (unknown P@L)", "1 (4:2:0)"},
        {15, 5, 1, "15 (unknown profile)", "5 (422P@ML)", "1 (4:2:0)"},  // escape bit set
    };
    for (const Case& c : cases) {
        // `int{}` makes the `uint8_t` values print as numbers rather than as characters.
        SCOPED_TRACE(::testing::Message() << "profile " << int{c.profile} << ", level " << int{c.level});
        const Outcome outcome =
            handleExtension(sequenceExtension(extension(c.profile, c.level, c.chroma)), {});
        EXPECT_EQ(outcome.report,
                  reportText({foundAt16,
                              "  profile               : " + std::string(c.profileText) + " -> not patched",
                              "  level                 : " + std::string(c.levelText) + " -> not patched",
                              "  progressive sequence  : 0 (false) -> not patched",
                              "  chroma subsampling    : " + std::string(c.chromaText) + " -> not patched"}));
    }
}

// Any start code other than B5, or a B5 extension whose identifier is not 1, is ignored entirely.
// This holds even with every extension field requested.
TEST(ExtensionFieldsTest, OnlyASequenceExtensionIsTaken) {
    struct Case {
        const char* name;
        uint8_t startCode;
        uint8_t identifier;  // for 00 00 01 B5
    };
    const Case cases[] = {
        {"group_of_pictures", 0xB8, 0},
        {"picture", 0x00, 0},
        {"sequence_display_extension", 0xB5, 2},
        {"quant_matrix_extension", 0xB5, 3},
    };
    // Every extension field requested with a value the default extension lacks. Had the handler
    // taken any of these cases, it would have changed bytes.
    PatchRequest everything;
    everything.profile = 5;
    everything.level = 10;
    everything.progressiveSequence = 2;
    everything.chromaFormat = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto place = [&c](Bytes& bytes, std::size_t at) {
            // Non-B5 codes get only a bare start code. B5 gets a full extension with its
            // identifier replaced.
            if (c.startCode != 0xB5) return testing::putStartCode(bytes, at, c.startCode);
            ExtensionSpec description = extension(4, 8);
            description.identifier = c.identifier;
            testing::putSequenceExtension(bytes, at, description);
        };
        // Builds the same window the helper builds, so equality proves nothing was written.
        Bytes before(windowBytes, 0x5A);
        testing::putSequenceHeader(before, 0, HeaderSpec{});
        place(before, 12);
        const Outcome outcome = handleExtension(place, everything);
        EXPECT_EQ(outcome.report, "");
        EXPECT_EQ(outcome.window, before);
        EXPECT_EQ(outcome.counters.extensionsFound, 0);
        EXPECT_EQ(outcome.counters.extensionsPatched, 0);
        EXPECT_FALSE(outcome.state.extensionChanged);
    }
}

// The found line gives the file offset of extension byte 4. For example, "later_block" is 3 × 4096
// + 4000 + 12 + 4 = 16304 = 3FB0h. "past_4_GiB" is 1048575 × 4096 + 4092 + 16 = 4294967308, which
// needs more than 32 bits.
TEST(ExtensionFieldsTest, FoundLineGivesFileOffsetOfByte4) {
    struct Case {
        const char* name;
        Layout layout;
        const char* line;
    };
    const Case cases[] = {
        {"right_after_header_at_start", {0, 0, 12, windowBytes}, "+ Sequence extension found at 16 (10h)"},
        {"later_block", {4000, 3, 12, windowBytes}, "+ Sequence extension found at 16304 (3FB0h)"},
        {"farthest_distance", {4095, 0, 206, windowBytes}, "+ Sequence extension found at 4305 (10D1h)"},
        {"past_4_GiB",
         {4092, 1048575, 12, windowBytes},
         "+ Sequence extension found at 4294967308 (10000000Ch)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = handleExtension(sequenceExtension(extension(4, 8)), {}, c.layout);
        // Only the first report line is compared. Report lines end with "\r\n".
        EXPECT_EQ(outcome.report.substr(0, outcome.report.find("\r\n")), c.line);
    }
}

TEST(ExtensionFieldsTest, ExtensionCutOffByTheEndOfTheFileIsNotTaken) {
    // The extension's byte 5 is window byte 17.
    struct Case {
        const char* name;
        std::size_t bytesInStream;
        bool taken;
    };
    // The extension is taken only when its byte 5, window byte 17, lies inside the file. A stream
    // of 17 bytes leaves it out; 18 bytes includes it.
    const Case cases[] = {
        {"byte_5_is_the_first_missing_byte", 17, false},
        {"byte_5_is_the_last_byte", 18, true},
        {"whole_window_in_file", windowBytes, true},
    };
    PatchRequest r;
    // A chroma request, so a taken extension turns byte 17 from 82 into 84. An untaken one leaves
    // it alone.
    r.chromaFormat = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome =
            handleExtension(sequenceExtension(extension(4, 8)), r, {0, 0, 12, c.bytesInStream});
        EXPECT_EQ(outcome.counters.extensionsFound, c.taken ? 1 : 0);
        EXPECT_EQ(outcome.state.extensionChanged, c.taken);
        EXPECT_EQ(outcome.report.empty(), !c.taken);
        EXPECT_EQ(outcome.window[17], c.taken ? 0x84 : 0x82);
    }
}

// Every extension bit of the header fields set: bytes 4 to 9 read 14 83 FF FF FF FF.
ExtensionSpec allExtensionBitsSet(uint8_t markerBit = 1) {
    ExtensionSpec description = extension(4, 8);
    description.horizontalSizeExtension = 3;
    description.verticalSizeExtension = 3;
    description.bitRateExtension = 0xFFF;
    // With the marker bit 0, the "marker_bit_0_guards_everything" case shows no extension bit is
    // cleared at all. Its byte 7 reads FE only because of the marker itself.
    description.markerBit = markerBit;
    description.vbvBufferSizeExtension = 0xFF;
    description.lowDelay = 1;
    description.frameRateExtensionN = 3;
    description.frameRateExtensionD = 31;
    return description;
}

// A new value for every header field that has bits in the extension.
void requestEveryHeaderFieldWithExtensionBits(PatchRequest& r) {
    // Each value differs from the default header, so each field is patched.
    // "same_size_requested_is_no_patch" shows that an equal value would patch nothing.
    r.horizontalSize = 1920;
    r.verticalSize = 1088;
    r.frameRate = 4;
    r.bitRate = 90000;
    r.vbvBufferSize = 224;
}

TEST(ExtensionFieldsTest, PatchedHeaderFieldsLeaveNoStaleExtensionBits) {
    struct Case {
        const char* name;
        uint8_t markerBit;
        void (*fill)(PatchRequest&);
        const char* bytes4To9;
    };
    // Clearing is per field. Horizontal size clears byte 5 bit 0 and byte 6 bit 7 (83 FF to 82
    // 7F). Vertical size clears bits 6–5 of byte 6. Bit rate clears the rest of byte 6 and byte 7
    // except the marker. VBV clears byte 8. Frame rate clears byte 9 except low delay.
    const Case cases[] = {
        {"nothing_requested", 1, nullptr, "14 83 FF FF FF FF"},
        {"horizontal_size", 1, [](PatchRequest& r) { r.horizontalSize = 704; }, "14 82 7F FF FF FF"},
        {"vertical_size", 1, [](PatchRequest& r) { r.verticalSize = 480; }, "14 83 9F FF FF FF"},
        {"bit_rate_keeps_marker", 1, [](PatchRequest& r) { r.bitRate = 90000; }, "14 83 E0 01 FF FF"},
        {"vbv_buffer_size", 1, [](PatchRequest& r) { r.vbvBufferSize = 224; }, "14 83 FF FF 00 FF"},
        {"frame_rate_keeps_low_delay", 1, [](PatchRequest& r) { r.frameRate = 4; }, "14 83 FF FF FF 80"},
        {"aspect_ratio_has_no_extension_bits", 1, [](PatchRequest& r) { r.aspectRatio = 3; },
         "14 83 FF FF FF FF"},
        {"constrained_flag_has_no_extension_bits", 1, [](PatchRequest& r) { r.constrainedParameters = 2; },
         "14 83 FF FF FF FF"},
        {"same_size_requested_is_no_patch", 1, [](PatchRequest& r) { r.horizontalSize = 720; },
         "14 83 FF FF FF FF"},
        {"horizontal_size_and_chroma_share_byte_5", 1,
         [](PatchRequest& r) {
             r.horizontalSize = 704;
             r.chromaFormat = 2;
         },
         "14 84 7F FF FF FF"},
        {"all_fields", 1, requestEveryHeaderFieldWithExtensionBits, "14 82 00 01 00 80"},
        {"marker_bit_0_guards_everything", 0, requestEveryHeaderFieldWithExtensionBits, "14 83 FF FE FF FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PatchRequest request = makeRequest(c.fill);
        Bytes bytes(windowBytes, 0x5A);
        // Writes the header at 0, its extension at 12 and a B8 start code at 22.
        testing::putMpeg2Header(bytes, 0, HeaderSpec{}, allExtensionBitsSet(c.markerBit));
        testing::ReportCapture capture;
        ASSERT_TRUE(capture.opened());
        RunCounters counters;
        HeaderPatchState state;
        ScanWindow window{bytes.data(), 0};
        ScanRun run{request, capture.sink, counters};
        // The header must be handled first on the same state. The extension handler clears only
        // the extension bits of header fields patched there.
        processSequenceHeader(window, 0, run, state);
        processSequenceExtension(window, 0, 12, run, state);
        const std::string report = capture.close();

        EXPECT_EQ(hexBytes(bytes, 16, 6), c.bytes4To9);
        EXPECT_EQ(hexBytes(bytes, 22, 4), "00 00 01 B8");  // what follows stays
        // The clearing is silent: no line of its own, no counter, no flag.
        EXPECT_EQ(counters.extensionsPatched, request.chromaFormat != 0 ? 1 : 0);
        EXPECT_EQ(state.extensionChanged, request.chromaFormat != 0);
        // Thirteen lines in every case. Five of them are the extension's found line and its four
        // field lines, so clearing adds none.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 13);
    }
}

// An MPEG-1 header with no extension after it. The window is filled with FF so that any clearing
// past the header's own bytes 4–11 would show as a changed byte.
TEST(ExtensionFieldsTest, NoExtensionMeansNothingIsCleared) {
    PatchRequest r;
    r.horizontalSize = 704;
    r.bitRate = 90000;
    Bytes bytes(windowBytes, 0xFF);
    testing::putMpeg1Header(bytes, 0, HeaderSpec{});
    const Bytes before = bytes;
    testing::ReportCapture capture;
    ASSERT_TRUE(capture.opened());
    RunCounters counters;
    HeaderPatchState state;
    ScanWindow window{bytes.data(), 0};
    ScanRun run{r, capture.sink, counters};
    processSequenceHeader(window, 0, run, state);
    // No B5 start code sits at distance 12, so the handler must find nothing and count nothing.
    processSequenceExtension(window, 0, 12, run, state);
    capture.close();
    for (std::size_t offset : testing::differingOffsets(before, bytes))
        EXPECT_TRUE(offset >= 4 && offset <= 11) << "byte " << offset << " changed";
    EXPECT_EQ(counters.extensionsFound, 0);
}

// Counters one below their limit. One more extension found and patched must wrap each of them to
// 0.
TEST(ExtensionFieldsTest, CountersWrapFrom65535To0) {
    PatchRequest r;
    r.chromaFormat = 2;
    Bytes bytes(windowBytes, 0x5A);
    // Header and extension with default contents, so the chroma request really patches the
    // extension and every counter is stepped.
    testing::putMpeg2Header(bytes, 0);
    testing::ReportCapture capture;
    ASSERT_TRUE(capture.opened());
    RunCounters counters;
    counters.extensionsFound = 65535;
    counters.extensionsPatched = 65535;
    counters.chromaFormatPatched = 65535;
    HeaderPatchState state;
    ScanWindow window{bytes.data(), 0};
    ScanRun run{r, capture.sink, counters};
    processSequenceExtension(window, 0, 12, run, state);
    capture.close();
    EXPECT_EQ(counters.extensionsFound, 0);
    EXPECT_EQ(counters.extensionsPatched, 0);
    EXPECT_EQ(counters.chromaFormatPatched, 0);
}

}  // namespace
}  // namespace tessarwick
