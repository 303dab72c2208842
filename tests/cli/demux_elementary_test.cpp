// /demux on a file that is neither a program nor a transport stream: the run is the run
// without it, report line for report line and byte for byte, but for its echo line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

struct ElementaryCase {
    const char* name;
    const char* fixture;  // a committed elementary stream
    std::vector<std::string> options;
};

// The report without its time line, which differs from run to run, and without `dropped`.
std::vector<std::string> comparableLines(const std::string& report, const std::string& dropped) {
    std::vector<std::string> lines;
    for (const std::string& line : reportLines(report))
        if (line != dropped && line.rfind("# time taken ", 0) != 0) lines.push_back(line);
    return lines;
}

// Runs the tool on copies of `original` without and with /demux and compares the two.
void expectSameAsWithoutDemux(const Bytes& original, const std::vector<std::string>& options) {
    std::string reports[2];
    Bytes files[2];
    for (int demux = 0; demux < 2; ++demux) {
        TempDir dir;
        writeFile(dir.file("clip.m2v"), original);
        std::vector<std::string> arguments{"/f=clip.m2v"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        if (demux == 1) arguments.push_back("/demux");
        const RunResult run = runTool(arguments, dir.path());
        ASSERT_EQ(run.status, 0) << run.standardError;
        reports[demux] = textOf(dir.file("clip.m2v-Tessarwick.log"));
        files[demux] = readFile(dir.file("clip.m2v"));
    }
    EXPECT_NE(reports[1].find("\r\n* Parameter given: /demux\r\n"), std::string::npos);
    EXPECT_EQ(comparableLines(reports[1], "* Parameter given: /demux"), comparableLines(reports[0], ""));
    EXPECT_TRUE(files[1] == files[0]) << "the patched files differ";
}

TEST(DemuxElementary, RunsAsWithoutDemux) {
    const ElementaryCase cases[] = {
        {"first header only", "many_gops.m2v", {"/ar=3", "/vbv=100", "/log"}},
        {"whole file", "many_gops.m2v", {"/all", "/ar=3", "/pr=5", "/log"}},
        {"MPEG-1, report only", "mpeg1_es.m1v", {"/all", "/log"}},
    };
    for (const ElementaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsWithoutDemux(readFile(std::string(TESSARWICK_FIXTURES) + "/" + c.fixture), c.options);
    }
}

// The bytes that told the stream's kind were read before the large reads, so those do not
// start at a block's first byte; the reads that follow must still fit the read buffer.
TEST(DemuxElementary, AStreamOfSeveralLargeReadsRunsAsWithoutDemux) {
    Bytes stream(3 * 1048576 + 777, 0xFF);
    for (std::size_t offset : {std::size_t{0}, std::size_t{1048576 - 10}, std::size_t{1048576 + 4096 + 8},
                               std::size_t{2 * 1048576 + 5000}, std::size_t{3 * 1048576 - 100}})
        putMpeg2Header(stream, offset);
    stream.resize(3 * 1048576 + 777);
    expectSameAsWithoutDemux(stream, {"/all", "/ar=3", "/log"});
}

}  // namespace
}  // namespace tessarwick::testing
