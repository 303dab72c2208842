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

TEST(DemuxElementary, RunsAsWithoutDemux) {
    const ElementaryCase cases[] = {
        {"first header only", "many_gops.m2v", {"/ar=3", "/vbv=100", "/log"}},
        {"whole file", "many_gops.m2v", {"/all", "/ar=3", "/pr=5", "/log"}},
        {"MPEG-1, report only", "mpeg1_es.m1v", {"/all", "/log"}},
    };
    for (const ElementaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = readFile(std::string(TESSARWICK_FIXTURES) + "/" + c.fixture);
        std::string reports[2];
        Bytes files[2];
        for (int demux = 0; demux < 2; ++demux) {
            TempDir dir;
            writeFile(dir.file("clip.m2v"), original);
            std::vector<std::string> arguments{"/f=clip.m2v"};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            if (demux == 1) arguments.push_back("/demux");
            ASSERT_EQ(runTool(arguments, dir.path()).status, 0);
            reports[demux] = textOf(dir.file("clip.m2v-Tessarwick.log"));
            files[demux] = readFile(dir.file("clip.m2v"));
        }
        EXPECT_NE(reports[1].find("\r\n* Parameter given: /demux\r\n"), std::string::npos);
        EXPECT_EQ(comparableLines(reports[1], "* Parameter given: /demux"), comparableLines(reports[0], ""));
        EXPECT_TRUE(files[1] == files[0]) << "the patched files differ";
    }
}

}  // namespace
}  // namespace tessarwick::testing
