// The native Linux binary and another build of the tool (tessarwick.exe under wine, the
// arm64 binary under qemu), run with the same options on the same files, leave the same
// report (the time line aside: the time and the rate are measured) and the same bytes, and
// end with the same status. Files: small ones built here, every committed real
// stream, and a multi-megabyte program stream made by ffmpeg now, whose headers lie in
// several of the tool's large reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

#define SKIP_UNLESS_OTHER_BUILD()                                                                        \
    do {                                                                                                 \
        if (!toolIsEmulated())                                                                           \
            GTEST_SKIP() << "runs with the windows and linux-arm64 presets only (their tool, emulated)"; \
    } while (false)

const std::vector<std::vector<std::string>> optionSets = {
    {"/log"},
    {"/log", "/ar=1", "/br=99", "/cp=1"},
    {"/all", "/log"},
    {"/all", "/log", "/hs=704", "/vs=480", "/ar=3", "/fr=4", "/br=8000000", "/vbv=100", "/cp=1", "/pr=4",
     "/lv=8", "/ps=1", "/cs=1"},
    {"/all", "/demux", "/log", "/ar=3", "/br=8000000", "/vbv=100", "/cp=1"},
};

struct ToolRun {
    int status = -1;
    std::string output;
    std::vector<std::string> report;
    Bytes file;
};

// Runs one build on a copy of `input` named `name` in a directory of its own.
ToolRun runOnCopy(const std::vector<std::string>& command, const Bytes& input, const std::string& name,
                  const std::vector<std::string>& options) {
    TempDir directory;
    writeFile(directory.file(name), input);
    std::vector<std::string> commandLine = command;
    commandLine.push_back("/f=" + name);
    commandLine.insert(commandLine.end(), options.begin(), options.end());
    const bool emulated = toolIsEmulated() && command == toolCommand();
    const RunResult result =
        emulated ? runEmulated(commandLine, directory.path()) : runProgram(commandLine, directory.path());
    ToolRun run;
    run.status = result.status;
    // A run-time error's code addresses and stack differ between the builds; its number not.
    std::string error = result.standardError;
    if (error.rfind("Runtime error ", 0) == 0) error = error.substr(0, error.find(" at 0x"));
    run.output = result.standardOutput + error;
    const std::string reportPath = directory.file(name + "-Tessarwick.log");
    if (fileExists(reportPath)) {
        for (const std::string& line : reportLines(textOf(reportPath)))
            if (line.rfind("# time taken ", 0) != 0) run.report.push_back(line);
    }
    run.file = readFile(directory.file(name));
    return run;
}

void expectSameRuns(const Bytes& input, const std::string& name) {
    for (const std::vector<std::string>& options : optionSets) {
        const std::string context = name + " " + joined(options);
        const ToolRun native = runOnCopy({TESSARWICK_BINARY}, input, name, options);
        const ToolRun other = runOnCopy(toolCommand(), input, name, options);
        EXPECT_EQ(other.status, native.status) << context;
        EXPECT_EQ(other.output, native.output) << context;
        EXPECT_EQ(other.report, native.report) << context;
        EXPECT_TRUE(other.file == native.file)
            << context << ": the bytes differ at "
            << ::testing::PrintToString(differingOffsets(other.file, native.file));
        EXPECT_FALSE(native.report.empty()) << context;
    }
}

struct BuiltFile {
    const char* name;
    std::function<Bytes()> make;
};

TEST(PlatformsAgree, OnSmallBuiltFiles) {
    SKIP_UNLESS_OTHER_BUILD();
    const BuiltFile files[] = {
        {"three_blocks.m2v", [] { return videoOfSize(12288); }},
        {"too_small.m2v", [] { return videoOfSize(12287); }},
        {"no_header.mpg", [] { return deterministicNoise(20000, 7); }},
        {"mpeg1_at_block_edges.mpg",
         [] {
             Bytes bytes = deterministicNoise(5 * 4096 + 300, 11);
             putMpeg1Header(bytes, 100);
             putMpeg1Header(bytes, 4096 - 6);
             putMpeg1Header(bytes, 3 * 4096 + 4090);
             return bytes;
         }},
        {"mpeg2_across_reads.mpg",
         [] {
             // Headers right before and after the 1 MiB reads' edges: write-backs land between
             // reads and inside the next read's bytes.
             Bytes bytes = deterministicNoise(3 * 1048576 + 777, 23);
             for (std::size_t offset : {0ul, 1048576ul - 4096ul - 20ul, 1048576ul - 10ul, 1048576ul + 8ul,
                                        2 * 1048576ul + 5000ul, 3 * 1048576ul - 9000ul})
                 putMpeg2Header(bytes, offset);
             return bytes;
         }},
    };
    for (const BuiltFile& file : files) expectSameRuns(file.make(), file.name);
}

// Names outside ASCII: Cyrillic, CJK, an emoji, and code page 1252 with a blank.
TEST(PlatformsAgree, OnNamesOutsideAscii) {
    SKIP_UNLESS_OTHER_BUILD();
    Bytes video = deterministicNoise(4 * 4096, 5);
    putMpeg2Header(video, 100);
    putMpeg2Header(video, 2 * 4096 + 30);
    for (const char* name : {"\xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBC.mpg", "\xE6\x98\xA0\xE7\x94\xBB.m2v",
                             "clip \xF0\x9F\x8E\xAC.mpg", "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu.mpg"})
        expectSameRuns(video, name);
}

TEST(PlatformsAgree, OnEveryCommittedRealStream) {
    SKIP_UNLESS_OTHER_BUILD();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TESSARWICK_FIXTURES)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".m1v" || extension == ".m2v" || extension == ".mpg" || extension == ".vob" ||
            extension == ".ts")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names)
        expectSameRuns(readFile(std::string(TESSARWICK_FIXTURES) + "/" + name), name);
}

TEST(PlatformsAgree, OnALargerProgramStreamMadeByFfmpeg) {
    SKIP_UNLESS_OTHER_BUILD();
    if (!programAvailable("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir directory;
    const RunResult made = runProgram(
        {"ffmpeg",  "-v",       "error", "-f",         "lavfi",   "-i", "testsrc=size=720x576:rate=25",
         "-t",      "4",        "-c:v",  "mpeg2video", "-b:v",    "8M", "-minrate",
         "8M",      "-maxrate", "8M",    "-bufsize",   "1835k",   "-g", "12",
         "-aspect", "4:3",      "-f",    "vob",        "made.vob"},
        directory.path());
    ASSERT_EQ(made.status, 0) << made.standardError;
    const Bytes stream = readFile(directory.file("made.vob"));
    ASSERT_GT(stream.size(), 2u * 1048576u) << "the stream should span several reads";
    expectSameRuns(stream, "made.vob");
}

}  // namespace
}  // namespace tessarwick::testing
