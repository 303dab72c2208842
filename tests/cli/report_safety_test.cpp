// The report and the names a run is given, as a hostile or merely unlucky environment
// presents them: whatever stands at the report's name, the run never writes another file
// through it and never waits; a file name cut by the argument limit is never opened; a
// file name cannot forge report lines.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// The FIFO, the socket and the device node at the report's name are made by the test.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

const std::string reportName = "clip.mpg-Tessarwick.log";
const std::string otherText = "another program's file\n";

// What a case puts at the report's name; answers false when this system cannot make it.
using MakeReportPlace = bool (*)(TempDir& directory);

bool symlinkToOtherFile(TempDir& d) {
    writeText(d.file("other.txt"), otherText);
    std::filesystem::create_symlink("other.txt", d.file(reportName));
    return true;
}
bool symlinkToTheVideo(TempDir& d) {
    std::filesystem::create_symlink("clip.mpg", d.file(reportName));
    return true;
}
bool danglingSymlink(TempDir& d) {
    std::filesystem::create_symlink("gone.txt", d.file(reportName));
    return true;
}
bool hardLinkToTheVideo(TempDir& d) {
    std::filesystem::create_hard_link(d.file("clip.mpg"), d.file(reportName));
    return true;
}
bool hardLinkToOtherFile(TempDir& d) {
    writeText(d.file("other.txt"), otherText);
    std::filesystem::create_hard_link(d.file("other.txt"), d.file(reportName));
    return true;
}
bool fifo(TempDir& d) { return mkfifo(d.file(reportName).c_str(), 0644) == 0; }
bool socketFile(TempDir& d) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = d.file(reportName);
    if (s < 0 || path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return bound;
}
bool nullDeviceNode(TempDir& d) {
    return mknod(d.file(reportName).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}
bool directory(TempDir& d) { return std::filesystem::create_directory(d.file(reportName)); }

// Whatever stands at the report's name and is not a regular file with one link: status 8
// at once, the video file untouched, no byte of any other file written or truncated, and
// nothing created. A FIFO without a reader would make an opening for writing wait forever;
// the whole run is bounded by `timeout`.
// Under wine (tessarwick.exe) a symbolic link made on the POSIX side is no reparse point but
// the file it names, so those cases are for the Linux binary only.
TEST(ReportSafety, OnlyARegularFileWithOneLinkIsAReport) {
    struct PlaceCase {
        const char* name;
        MakeReportPlace make;
        bool showsUnderWine;
    };
    const PlaceCase cases[] = {
        {"a symbolic link to another file", symlinkToOtherFile, false},
        {"a symbolic link to the video file", symlinkToTheVideo, false},
        {"a symbolic link to nothing", danglingSymlink, false},
        {"a hard link to the video file", hardLinkToTheVideo, true},
        {"a hard link to another file", hardLinkToOtherFile, true},
        {"a FIFO", fifo, true},
        {"a socket", socketFile, true},
        {"a device node", nullDeviceNode, true},
        {"a directory", directory, true},
    };
    const Bytes video = videoOfSize(12288);
    for (const PlaceCase& c : cases) {
        if (toolIsWindows() && !c.showsUnderWine) continue;
        TempDir directory;
        writeFile(directory.file("clip.mpg"), video);
        if (!c.make(directory)) {
            ADD_FAILURE() << c.name << ": cannot be made here";
            continue;
        }
        const std::vector<std::string> entriesBefore = entriesOf(directory.path());
        std::vector<std::string> command{"timeout", "20"};
        for (const std::string& part : toolCommand()) command.push_back(part);
        for (const char* argument : {"/f=clip.mpg", "/ar=3", "/all", "/log"}) command.push_back(argument);

        const auto started = std::chrono::steady_clock::now();
        const RunResult result = runProgram(command, directory.path());
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(result.status, 8) << c.name << "\n" << result.standardError;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.name << ": the run waited";
        EXPECT_EQ(readFile(directory.file("clip.mpg")), video) << c.name;
        EXPECT_EQ(entriesOf(directory.path()), entriesBefore) << c.name;
        if (fileExists(directory.file("other.txt"))) {
            EXPECT_EQ(textOf(directory.file("other.txt")), otherText) << c.name;
        }
    }
}

// The argument limit cuts a /f= argument of more than 255 bytes; the cut text may name
// another file, which exists here and would be patched. The run is refused with 2 without
// opening it, and its report (named after the cut text, as always) says so.
TEST(ReportSafety, AFileNameCutByTheArgumentLimitIsRefused) {
    TempDir directory;
    const std::string cutName(252, 'v');
    const Bytes video = videoOfSize(12288);
    writeFile(directory.file(cutName), video);

    const RunResult result =
        runTool({"/f=" + cutName + "-the-rest-of-a-long-name.mpg", "/ar=3", "/log"}, directory.path());

    EXPECT_EQ(result.status, 2) << result.standardError;
    EXPECT_EQ(readFile(directory.file(cutName)), video);
    EXPECT_EQ(textOf(directory.file(cutName + "-Te")),
              reportText({"# Tessarwick build 2017.04.14", "* File: " + cutName,
                          "# Terminating due to illegal filename given"}));
}

// A file name with CR LF in it would end the file line and add lines of its own, which
// scripts read as the tool's. In the report every byte below 32 and 127 of an echoed name
// is '?'; the report file's own name keeps the bytes as typed.
TEST(ReportSafety, AFileNameCannotForgeReportLines) {
    if (toolIsWindows()) GTEST_SKIP() << "Windows file names cannot hold control characters";
    TempDir directory;
    const std::string name = "a\r\n  aspect ratio          : 2 (4:3) -> patched to 3 (16:9)\r\n\x7f.mpg";
    const Bytes video = videoOfSize(12288);
    writeFile(directory.file(name), video);

    const RunResult result = runTool({"/f=" + name, "/log"}, directory.path());

    EXPECT_EQ(result.status, 0) << result.standardError;
    const std::vector<std::string> lines = reportLines(textOf(directory.file(name + "-Tessarwick.log")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "* File: a??  aspect ratio          : 2 (4:3) -> patched to 3 (16:9)???.mpg");
    for (std::size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("-> patched to"), std::string::npos) << "a report-only run: " << lines[i];
}

}  // namespace
}  // namespace tessarwick::testing
