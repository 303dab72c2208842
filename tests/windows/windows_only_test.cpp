// What only the Windows executable has: its own command-line splitting, names in UTF-16,
// the read-only attribute, sharing modes, the reserved device names, a missing standard
// output and the resources Explorer shows. The tool is started through
// tessarwick_launcher.exe, which hands it an exact command line by CreateProcessW, as cmd.exe
// and Explorer do. Runs under wine from the windows preset; skipped elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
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

// The tool as shipped, and a copy as Windows 7 and 8 run it: they ignore the manifest's UTF-8
// code page, so the process keeps the system's ANSI code page (1252 here) and only the
// UTF-16 calls can name such files. In the copy the setting's element is renamed (same
// length, so nothing else in the file moves).
std::vector<std::string> toolsWithAndWithoutUtf8CodePage(const TempDir& directory) {
    Bytes program = readFile(toolPath());
    const std::string element = "activeCodePage";
    int renamed = 0;
    for (auto at = program.begin();
         (at = std::search(at, program.end(), element.begin(), element.end())) != program.end(); ++renamed)
        *(at += element.size() - 1) = 'X';
    EXPECT_EQ(renamed, 2) << "the manifest's activeCodePage element, opened and closed";
    writeFile(directory.file("legacy code page.exe"), program);
    return {windowsPath(toolPath()), '"' + windowsPath(directory.file("legacy code page.exe")) + '"'};
}

// Names outside any one ANSI code page reach their own file: the report's name and its
// "* File: " line hold the name's UTF-8 bytes, as the Linux build writes them, and only the
// aspect ratio (byte 7) of that file changes.
TEST(WindowsFileNames, EveryNameReachesItsOwnFile) {
    SKIP_UNLESS_WINDOWS_TOOL();
    TempDir programs;
    const char* const names[] = {
        "\xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBC.mpg",  // Фильм.mpg
        "\xE6\x98\xA0\xE7\x94\xBB.mpg",                  // 映画.mpg
        "clip \xF0\x9F\x8E\xAC.mpg",                     // clip 🎬.mpg (outside the basic plane)
        "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu.mpg",         // café déjà vu.mpg (code page 1252)
    };
    for (const std::string& program : toolsWithAndWithoutUtf8CodePage(programs)) {
        for (const std::string name : names) {
            TempDir directory;
            const Bytes video = videoOfSize(12288);
            writeFile(directory.file(name), video);

            const RunResult result =
                launchTool(program, "\"/f=" + name + "\" /ar=3 /log", {}, directory.path());

            EXPECT_EQ(result.status, 0) << program << " " << name;
            EXPECT_EQ(result.standardOutput + result.standardError, "") << program << " " << name;
            EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{name, name + "-Tessarwick.log"}))
                << program << " " << name;
            EXPECT_EQ(differingOffsets(video, readFile(directory.file(name))), std::vector<std::size_t>{7})
                << program << " " << name;
            const std::vector<std::string> lines =
                reportLines(textOf(directory.file(name + "-Tessarwick.log")));
            EXPECT_EQ(lines.size() > 1 ? lines[1] : "(no report)", "* File: " + name) << program;
        }
    }
}

// Code page 1252 has no Ł or ź, and its best fit reads Łódź as Lódz: a file of that near
// name must never be the one patched.
TEST(WindowsFileNames, ANearNameIsNeverTakenForTheNamedOne) {
    SKIP_UNLESS_WINDOWS_TOOL();
    const std::string lodz =
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA.mpg";  // Łódź.mpg
    const std::string bestFit =
        "L\xC3\xB3"
        "dz.mpg";  // Lódz.mpg, in code page 1252
    struct DecoyCase {
        const char* name;
        bool namedFileExists;
        int expectedStatus;
    } const cases[] = {
        {"both files: only the named one changes", true, 0},
        {"only the near name: nothing changes", false, 2},
    };
    TempDir programs;
    for (const std::string& program : toolsWithAndWithoutUtf8CodePage(programs)) {
        for (const DecoyCase& c : cases) {
            TempDir directory;
            const Bytes video = videoOfSize(12288);
            writeFile(directory.file(bestFit), video);
            if (c.namedFileExists) writeFile(directory.file(lodz), video);

            const RunResult result = launchTool(program, "/f=" + lodz + " /ar=3", {}, directory.path());

            EXPECT_EQ(result.status, c.expectedStatus) << program << ": " << c.name;
            EXPECT_EQ(readFile(directory.file(bestFit)), video) << program << ": " << c.name;
            if (c.namedFileExists) {
                EXPECT_EQ(differingOffsets(video, readFile(directory.file(lodz))),
                          std::vector<std::size_t>{7})
                    << program << ": " << c.name;
            }
        }
    }
}

// Windows lets a command line hold an unpaired surrogate, which no UTF-8 text can: the name
// is refused, never turned into U+FFFD or dropped, which would name another file. Without /log that is status
// 2; with /log the report beside it cannot be created under that name either, and the run
// ends with 8 as for any report that cannot be created.
TEST(WindowsFileNames, ANameWithAnUnpairedSurrogateIsRefused) {
    SKIP_UNLESS_WINDOWS_TOOL();
    const std::string lone = "\xED\xB0\x80";  // the low surrogate DC00 alone, as the launcher reads it
    // What a lenient conversion would have made of it: U+FFFD, or nothing.
    const std::vector<std::string> decoys = {"a\xEF\xBF\xBD.mpg", "a.mpg"};
    for (const auto& [options, expectedStatus] :
         std::vector<std::pair<std::string, int>>{{" /ar=3", 2}, {" /ar=3 /log", 8}}) {
        TempDir directory;
        const Bytes video = videoOfSize(12288);
        for (const std::string& decoy : decoys) writeFile(directory.file(decoy), video);

        const RunResult result =
            launchTool(windowsPath(toolPath()), "/f=a" + lone + ".mpg" + options, {}, directory.path());

        EXPECT_EQ(result.status, expectedStatus) << options;
        std::vector<std::string> expectedEntries = decoys;
        std::sort(expectedEntries.begin(), expectedEntries.end());
        EXPECT_EQ(entriesOf(directory.path()), expectedEntries) << options;
        for (const std::string& decoy : decoys) EXPECT_EQ(readFile(directory.file(decoy)), video) << decoy;
    }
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

// A second run while a first one holds the video file (and its report, which it shares for
// reading only): refused with 2, and the report that was there stays as it was. A report
// held by another program while the video file is free cannot be created: 8, and the video
// file is left alone.
TEST(WindowsReport, ASecondRunLeavesTheFirstRunsReportAlone) {
    SKIP_UNLESS_WINDOWS_TOOL();
    struct HoldCase {
        const char* name;
        std::vector<std::string> launcherOptions;  // FILE: the video file, REPORT: its report
        int expectedStatus;
    };
    const HoldCase cases[] = {
        {"the video file and its report held, as a first run holds them",
         {"--hold-write", "FILE", "--hold-write", "REPORT"},
         2},
        {"the video file held, an earlier report not", {"--hold-write", "FILE"}, 2},
        {"only the report held", {"--hold-write", "REPORT"}, 8},
    };
    const std::string firstReport = reportText({headerLine, "* File: clip.mpg", "the first run's lines"});
    for (const HoldCase& c : cases) {
        TempDir directory;
        const Bytes video = videoOfSize(12288);
        writeFile(directory.file("clip.mpg"), video);
        writeText(directory.file("clip.mpg-Tessarwick.log"), firstReport);
        std::vector<std::string> options = c.launcherOptions;
        for (std::string& option : options) {
            if (option == "FILE") option = windowsPath(directory.file("clip.mpg"));
            if (option == "REPORT") option = windowsPath(directory.file("clip.mpg-Tessarwick.log"));
        }

        const RunResult result =
            launchTool(windowsPath(toolPath()), "/f=clip.mpg /ar=3 /log", options, directory.path());

        EXPECT_EQ(result.status, c.expectedStatus) << c.name;
        EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")), firstReport) << c.name;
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

// What Explorer's Details tab and `wmic datafile` show, read back by Windows' own version
// calls, and the manifest the loader reads.
TEST(WindowsExecutable, CarriesItsVersionAndItsManifest) {
    SKIP_UNLESS_WINDOWS_TOOL();
    TempDir directory;
    const std::string version = TESSARWICK_PROJECT_VERSION;

    const RunResult result =
        runEmulated({environmentText("TESSARWICK_EMULATOR"), environmentText("TESSARWICK_LAUNCHER"),
                     "--show-resources", windowsPath(toolPath())},
                    directory.path());

    ASSERT_EQ(result.status, 0) << result.standardError;
    std::string shown = "\n" + result.standardOutput;
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    for (const std::string& line :
         {"Fixed: " + version + ".0", "FileVersion: " + version, "ProductVersion: " + version,
          std::string("ProductName: Tessarwick"), std::string("OriginalFilename: tessarwick.exe"),
          std::string("FileDescription: Tessarwick: changes MPEG-1/MPEG-2 video headers in place"),
          std::string(
              "LegalCopyright: Copyright (c) 2026 The Tessarwick developers. MIT License, see LICENSE.txt.")})
        EXPECT_NE(shown.find("\n" + line + "\n"), std::string::npos) << "no line " << line << " in:\n"
                                                                     << shown;
    for (const char* setting :
         {"<activeCodePage "
          "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
          "<longPathAware "
          "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // Windows 10 and 11
          "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"})
        EXPECT_NE(shown.find(setting), std::string::npos) << "the manifest lacks " << setting << ":\n"
                                                          << shown;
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
