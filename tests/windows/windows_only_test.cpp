// What only the Windows executable has: its own command-line splitting, the read-only
// attribute, sharing modes, the reserved device names and a missing standard output. The
// tool is started through tessarwick_launcher.exe, which hands it an exact command line by
// CreateProcessA. Runs under wine from the windows preset; skipped elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"
#include "windows/launch.h"

namespace tessarwick::testing {
namespace {

const std::string headerLine = "# Tessarwick build 2017.04.14";
const std::string illegalFileNameLine = "# Terminating due to illegal filename given";

struct SplitCase {
    const char* name;
    std::string arguments;  // the command line after the program's name
    int expectedStatus;
    std::vector<std::string> expectedEntries;  // the directory afterwards, sorted
};

// The video file "my clip.mpg" (and "clip.mpg", "myclip.mpg", "sub\clip a.mpg") lies in the
// directory; which report appears shows which file name the tool read from the line.
TEST(WindowsCommandLine, SplitsTheLineByItsOwnRule) {
    SKIP_UNLESS_WINDOWS_TOOL();
    const std::string long297(297, 'n');
    const SplitCase cases[] = {
        {"quoted whole argument",
         "\"/f=my clip.mpg\" /log",
         0,
         {"clip.mpg", "my clip.mpg", "my clip.mpg-Tessarwick.log", "myclip.mpg", "sub"}},
        {"quoted name after /f=",
         "/f=\"my clip.mpg\" /log",
         0,
         {"clip.mpg", "my clip.mpg", "my clip.mpg-Tessarwick.log", "myclip.mpg", "sub"}},
        {"unquoted blank separates",
         "/f=my clip.mpg /log",
         2,
         {"clip.mpg", "my clip.mpg", "my-Tessarwick.log", "myclip.mpg", "sub"}},
        {"\"\" inside an unquoted item is dropped",
         "/f=my\"\"clip.mpg /log",
         0,
         {"clip.mpg", "my clip.mpg", "myclip.mpg", "myclip.mpg-Tessarwick.log", "sub"}},
        {"\"\" inside a quoted item is dropped and keeps grouping",
         "\"/f=my \"\"clip.mpg\" /log",
         0,
         {"clip.mpg", "my clip.mpg", "my clip.mpg-Tessarwick.log", "myclip.mpg", "sub"}},
        {"\"\" alone is an empty argument: a run without a file name, not the usage text",
         "\"\"",
         1,
         {"clip.mpg", "my clip.mpg", "myclip.mpg", "sub"}},
        {"tabs separate",
         "\t/f=clip.mpg\t/log\t",
         0,
         {"clip.mpg", "clip.mpg-Tessarwick.log", "my clip.mpg", "myclip.mpg", "sub"}},
        {"other control characters separate",
         "\x1f/f=clip.mpg\x01/log",
         0,
         {"clip.mpg", "clip.mpg-Tessarwick.log", "my clip.mpg", "myclip.mpg", "sub"}},
        // The C runtime's argv would read \" as a literal quote and split at the blank.
        {"a backslash before a quote is an ordinary character",
         "/f=sub\\\"clip a.mpg\" /log",
         0,
         {"clip.mpg", "my clip.mpg", "myclip.mpg", "sub"}},
        {"an argument of 300 characters is cut to 255",
         "/log /f=" + long297,
         2,
         {"clip.mpg", "my clip.mpg", "myclip.mpg", std::string(252, 'n') + "-Te", "sub"}},
    };
    for (const SplitCase& c : cases) {
        TempDir directory;
        const Bytes video = videoOfSize(12288);
        for (const char* name : {"clip.mpg", "my clip.mpg", "myclip.mpg"})
            writeFile(directory.file(name), video);
        std::filesystem::create_directory(directory.file("sub"));
        writeFile(directory.file("sub/clip a.mpg"), video);

        const RunResult result = launchTool(windowsPath(toolPath()), c.arguments, {}, directory.path());

        EXPECT_EQ(result.status, c.expectedStatus) << c.name;
        EXPECT_EQ(result.standardOutput + result.standardError, "") << c.name;
        EXPECT_EQ(entriesOf(directory.path()), c.expectedEntries) << c.name;
    }
}

TEST(WindowsCommandLine, TheBackslashCaseReachesTheFileInTheSubdirectory) {
    SKIP_UNLESS_WINDOWS_TOOL();
    TempDir directory;
    std::filesystem::create_directory(directory.file("sub"));
    writeFile(directory.file("sub/clip a.mpg"), videoOfSize(12288));

    const RunResult result =
        launchTool(windowsPath(toolPath()), "/f=sub\\\"clip a.mpg\" /log", {}, directory.path());

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(entriesOf(directory.file("sub")),
              (std::vector<std::string>{"clip a.mpg", "clip a.mpg-Tessarwick.log"}));
    EXPECT_EQ(reportLines(textOf(directory.file("sub/clip a.mpg-Tessarwick.log")))[1],
              "* File: sub\\clip a.mpg");
}

TEST(WindowsCommandLine, AProgramPathWithBlanksInQuotesIsNotAnArgument) {
    SKIP_UNLESS_WINDOWS_TOOL();
    TempDir directory;
    std::filesystem::create_directory(directory.file("program files"));
    std::filesystem::copy_file(toolPath(), directory.file("program files/tessarwick.exe"));
    writeFile(directory.file("clip.mpg"), videoOfSize(12288));

    std::string quotedProgram = windowsPath(directory.file("program files/tessarwick.exe"));
    quotedProgram.insert(quotedProgram.begin(), '"');
    quotedProgram.push_back('"');

    const RunResult result = launchTool(quotedProgram, "/f=clip.mpg /log", {}, directory.path());

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(entriesOf(directory.path()),
              (std::vector<std::string>{"clip.mpg", "clip.mpg-Tessarwick.log", "program files"}));
}

// Refused with status 2 and the report's termination line; the file keeps its bytes and
// its attribute, and nothing else appears.
struct OpenCase {
    const char* name;
    std::vector<std::string> launcherOptions;  // "FILE" stands for the video file's path
};

TEST(WindowsVideoFile, ReadOnlyOrHeldForWritingIsRefusedWithStatus2) {
    SKIP_UNLESS_WINDOWS_TOOL();
    const OpenCase cases[] = {
        {"the read-only attribute, although wine as root could write the file", {"--read-only", "FILE"}},
        {"another process holds the file open for writing", {"--hold-write", "FILE"}},
        {"held for writing and marked read-only", {"--read-only", "FILE", "--hold-write", "FILE"}},
    };
    for (const OpenCase& c : cases) {
        TempDir directory;
        const Bytes video = videoOfSize(12288);
        writeFile(directory.file("clip.mpg"), video);
        std::vector<std::string> options = c.launcherOptions;
        for (std::string& option : options)
            if (option == "FILE") option = windowsPath(directory.file("clip.mpg"));

        const RunResult result =
            launchTool(windowsPath(toolPath()), "/f=clip.mpg /ar=3 /log", options, directory.path());

        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_EQ(result.standardOutput + result.standardError, "") << c.name;
        EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                  reportText({headerLine, "* File: clip.mpg", illegalFileNameLine}))
            << c.name;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), video) << c.name;
    }
}

TEST(WindowsVideoFile, AReaderThatSharesWritingDoesNotStandInTheWay) {
    SKIP_UNLESS_WINDOWS_TOOL();
    TempDir directory;
    const Bytes video = videoOfSize(12288);
    writeFile(directory.file("clip.mpg"), video);

    const RunResult result =
        launchTool(windowsPath(toolPath()), "/f=clip.mpg /ar=3",
                   {"--hold-read", windowsPath(directory.file("clip.mpg"))}, directory.path());

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(differingOffsets(video, readFile(directory.file("clip.mpg"))), std::vector<std::size_t>{7});
}

// Device names are no video files; without /log nothing is created anywhere, and above all
// no file named NUL.
TEST(WindowsVideoFile, DevicesAndDirectoriesAreRefusedAndNothingIsCreated) {
    SKIP_UNLESS_WINDOWS_TOOL();
    for (const char* name : {"NUL", "nul", "CON", "NUL.mpg", "sub", "missing.mpg"}) {
        TempDir directory;
        std::filesystem::create_directory(directory.file("sub"));

        const RunResult result =
            launchTool(windowsPath(toolPath()), std::string("/f=") + name, {}, directory.path());

        EXPECT_EQ(result.status, 2) << name;
        EXPECT_EQ(result.standardOutput + result.standardError, "") << name;
        EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{"sub"}) << name;
    }
}

TEST(WindowsVideoFile, WithoutLogTheReportGoesToTheNullDeviceNotToAFile) {
    SKIP_UNLESS_WINDOWS_TOOL();
    TempDir directory;
    const Bytes video = videoOfSize(12288);
    writeFile(directory.file("clip.mpg"), video);

    const RunResult result =
        launchTool(windowsPath(toolPath()), "/f=clip.mpg /ar=3 /all", {}, directory.path());

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput + result.standardError, "");
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{"clip.mpg"});
    EXPECT_EQ(differingOffsets(video, readFile(directory.file("clip.mpg"))), std::vector<std::size_t>{7});
}

TEST(WindowsStandardOutput, AMissingStandardOutputEndsTheUsageTextWith101) {
    SKIP_UNLESS_WINDOWS_TOOL();
    TempDir directory;

    const RunResult result = launchTool(windowsPath(toolPath()), "", {"--no-stdout"}, directory.path());

    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.standardError.rfind("Runtime error 101 at 0x", 0), 0u) << result.standardError;
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessarwick::testing
