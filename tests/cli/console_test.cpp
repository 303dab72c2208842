// What a user at a terminal (or a Windows console) sees: the usage text and the version
// line asked for by name, one line on standard error that says why a run was refused or
// failed, and a progress line during a long /all run. With standard error redirected to a
// file or a pipe, none of this appears: scripts see the bytes they always saw.
#include <errno.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_injection.h"
#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

// The console's line end: the Windows console's, or a terminal's.
std::string consoleLineEnd() { return toolIsEmulated() ? "\r\n" : "\n"; }

// What the console shows, compared as text: wine draws a console on a terminal with escape
// sequences of its own and breaks lines at 80 columns, so for tessarwick.exe those and
// every line end are left out; the Linux build's bytes are compared as they are.
std::string shownText(const std::string& bytes) {
    if (!toolIsEmulated()) return bytes;
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1B' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
        } else if (bytes[i] != '\r' && bytes[i] != '\n') {
            text.push_back(bytes[i]);
        }
    }
    return text;
}

RunResult runToolWithErrorAtTerminal(const std::vector<std::string>& arguments,
                                     const std::string& directory) {
    std::vector<std::string> commandLine = toolCommand();
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    return runProgramWithErrorAtTerminal(commandLine, directory);
}

std::string usageText() {
    TempDir directory;
    return runTool({}, directory.path()).standardOutput;
}

struct FormCase {
    std::vector<std::string> arguments;
    enum Shows { usage, version, run } shows;
};

// Only the help and version forms alone; with anything else the command line is a run as
// ever (here one without a file name: status 1).
TEST(Console, HelpAndVersionFormsAloneShowTheUsageTextOrTheVersion) {
    const std::string usage = usageText();
    ASSERT_EQ(usage.rfind("Tessarwick build 2017.04.14\r\n", 0), 0u);
    const std::string version =
        std::string("Tessarwick ") + TESSARWICK_PROJECT_VERSION + " build 2017.04.14\r\n";
    const FormCase cases[] = {
        {{"/?"}, FormCase::usage},
        {{"-?"}, FormCase::usage},
        {{"/h"}, FormCase::usage},
        {{"-h"}, FormCase::usage},
        {{"/help"}, FormCase::usage},
        {{"--help"}, FormCase::usage},
        {{"/HELP"}, FormCase::usage},
        {{"-H"}, FormCase::usage},
        {{"--version"}, FormCase::version},
        {{"/version"}, FormCase::version},
        {{"/Version"}, FormCase::version},
        {{"/help", "/log"}, FormCase::run},
        {{"/?", "/f="}, FormCase::run},
        {{"/hel"}, FormCase::run},
        {{"/?x"}, FormCase::run},
        {{"-help"}, FormCase::run},
        {{"--help=1"}, FormCase::run},
        {{"--versions"}, FormCase::run},
        {{"-v"}, FormCase::run},
        {{"/h="}, FormCase::run},
        {{""}, FormCase::run},
    };
    for (const FormCase& c : cases) {
        TempDir directory;
        const RunResult result = runTool(c.arguments, directory.path());
        const std::string context = joined(c.arguments);
        switch (c.shows) {
            case FormCase::usage:
                EXPECT_EQ(result.status, 0) << context;
                EXPECT_EQ(result.standardOutput, usage) << context;
                break;
            case FormCase::version:
                EXPECT_EQ(result.status, 0) << context;
                EXPECT_EQ(result.standardOutput, version) << context;
                break;
            case FormCase::run:
                EXPECT_EQ(result.status, 1) << context;
                EXPECT_EQ(result.standardOutput, "") << context;
                break;
        }
        EXPECT_EQ(result.standardError, "") << context;
        const std::vector<std::string> reports = c.arguments.size() == 2 && c.arguments[1] == "/log"
                                                     ? std::vector<std::string>{"-Tessarwick.log"}
                                                     : std::vector<std::string>{};
        EXPECT_EQ(entriesOf(directory.path()), reports) << context;
    }
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string line;  // what the console shows, "" for nothing
};

TEST(Console, ARefusalSaysWhyAtATerminalAndNothingWhenRedirected) {
    const std::string cyrillic = "\xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBC.mpg";  // Фильм.mpg
    const RefusalCase cases[] = {
        {"no file name",
         {"/log"},
         1,
         "tessarwick: no video file named: give it with /f=name (tessarwick /? shows the options); exit "
         "status 1, "
         "report: -Tessarwick.log"},
        {"no such file",
         {"/f=missing.mpg"},
         2,
         "tessarwick: cannot open \"missing.mpg\": no such file, not a file, read-only, or in use by another "
         "program; exit status 2"},
        {"no such file, a name outside ASCII",
         {"/f=" + cyrillic, "/log"},
         2,
         "tessarwick: cannot open \"" + cyrillic +
             "\": no such file, not a file, read-only, or in use by another program; exit status 2, "
             "report: " +
             cyrillic + "-Tessarwick.log"},
        {"too small",
         {"/f=small.mpg", "/log"},
         4,
         "tessarwick: \"small.mpg\" is too small for an MPEG video file (under 12288 bytes); exit status 4, "
         "report: "
         "small.mpg-Tessarwick.log"},
        {"no report",
         {"/f=nowhere/clip.mpg", "/log"},
         8,
         "tessarwick: cannot create the report \"nowhere/clip.mpg-Tessarwick.log\"; exit status 8"},
        {"illegal value",
         {"/f=clip.mpg", "/ar=16"},
         16,
         "tessarwick: a value is out of range; with /log the report names it; exit status 16"},
        {"illegal value with a report",
         {"/f=clip.mpg", "/hs=5000", "/log"},
         16,
         "tessarwick: a value is out of range; the report names it; exit status 16, report: "
         "clip.mpg-Tessarwick.log"},
        {"a finished run says nothing", {"/f=clip.mpg", "/ar=3", "/all", "/log"}, 0, ""},
        {"the usage text says nothing more", {}, 0, ""},
    };
    for (const RefusalCase& c : cases) {
        for (bool atTerminal : {true, false}) {
            TempDir directory;
            writeFile(directory.file("clip.mpg"), videoOfSize(12288));
            writeFile(directory.file("small.mpg"), videoOfSize(12287));
            const RunResult result = atTerminal ? runToolWithErrorAtTerminal(c.arguments, directory.path())
                                                : runTool(c.arguments, directory.path());
            const std::string context =
                std::string(c.name) + (atTerminal ? ", at a terminal" : ", redirected");
            EXPECT_EQ(result.status, c.status) << context;
            EXPECT_EQ(shownText(result.standardError),
                      shownText(atTerminal && !c.line.empty() ? c.line + consoleLineEnd() : ""))
                << context;
        }
    }
}

// A run of /all on a file of `megabytes` MiB whose second 1 MiB read is held for 1.2 s, so
// that the run goes on for more than a second; standard error at a terminal or not.
// The run is held at its second read for more than a second, so that the progress line
// shows; with `readError` the fourth read then fails.
RunResult heldRun(const TempDir& directory, const std::vector<std::string>& arguments, bool atTerminal,
                  int readError = 0) {
    const std::string hold = directory.file("hold");
    std::vector<std::string> command =
        faultyToolCommand(Fault("read", 4).failingWith(readError).holdingAtCall(2).holdingWhileExists(hold));
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunResult result;
    std::thread run([&] {
        result = atTerminal ? runProgramWithErrorAtTerminal(command, directory.path())
                            : runProgram(command, directory.path());
    });
    if (waitForHeldProcess(hold) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    std::filesystem::remove(hold);
    run.join();
    return result;
}

Bytes videoWithHeadersEvery(std::size_t size, std::size_t spacing) {
    Bytes video = deterministicNoise(size, 3);
    for (std::size_t offset = 64; offset + 64 < size; offset += spacing) putMpeg2Header(video, offset);
    return video;
}

// "\r" and blanks over the line just shown, and "\r" again: the progress line erased.
bool endsErased(const std::string& shown, const std::string& before) {
    const std::size_t last = before.rfind('\r');
    if (last == std::string::npos) return false;
    std::string erase(before.size() - last + 1, ' ');
    erase.front() = '\r';
    erase.back() = '\r';
    return shown.size() >= erase.size() &&
           shown.compare(shown.size() - erase.size(), erase.size(), erase) == 0;
}

TEST(Console, ALongRunShowsItsProgressAtATerminalOnly) {
    if (toolIsEmulated()) GTEST_SKIP() << "holds the run with the Linux fault injector";
    const Bytes video = videoWithHeadersEvery(6 * 1048576, 1048576);
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/all", "/log"};
    std::string reports[2];
    for (bool atTerminal : {true, false}) {
        TempDir directory;
        writeFile(directory.file("clip.mpg"), video);

        const RunResult result = heldRun(directory, arguments, atTerminal);

        EXPECT_EQ(result.status, 0) << result.standardError;
        std::vector<std::string> lines = reportLines(textOf(directory.file("clip.mpg-Tessarwick.log")));
        if (!lines.empty()) lines.pop_back();  // the time taken
        reports[atTerminal] = joined(lines);
        if (!atTerminal) {
            EXPECT_EQ(result.standardError, "");
            continue;
        }
        // Drawn after the held read (about 1 MiB in, one header found), then erased.
        const std::string& shown = result.standardError;
        ASSERT_EQ(shown.rfind("\r", 0), 0u) << shown;
        const std::size_t erase = shown.rfind("\r", shown.size() - 2);
        ASSERT_NE(erase, std::string::npos) << shown;
        const std::string drawings = shown.substr(0, erase);
        EXPECT_TRUE(endsErased(shown, drawings)) << shown;
        const std::string first = drawings.substr(1, drawings.find('\r', 1) - 1);
        EXPECT_TRUE(first.find("%  1.0 MB read  headers found 1, patched 1  ") != std::string::npos &&
                    first.find(" MB/s") != std::string::npos)
            << first;
        EXPECT_LT(first.size(), 80u) << first;
        EXPECT_EQ(shown.find('\n'), std::string::npos) << "the progress line is never ended: " << shown;
    }
    EXPECT_EQ(reports[true], reports[false]) << "the report is the same at a terminal";
}

// A failed run ends the progress line before the run-time error diagnostic, and at a
// terminal a line after it says why and where the report is. Here the report lies on a full
// disk, and the first report text written out (at the header 2 MiB in) fails.
TEST(Console, AFailedRunSaysWhyAfterItsDiagnostic) {
    if (toolIsEmulated()) GTEST_SKIP() << "holds the run with the Linux fault injector";
    Bytes video = deterministicNoise(4 * 1048576, 9);
    for (std::size_t offset : {2 * 1048576 + 100, 3 * 1048576 + 100}) putMpeg2Header(video, offset);
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/all", "/log"};
    for (bool atTerminal : {true, false}) {
        TempDir directory;
        writeFile(directory.file("clip.mpg"), video);

        const RunResult result = heldRun(directory, arguments, atTerminal, EIO);

        EXPECT_EQ(result.status, 161) << result.standardError;
        const std::string& shown = result.standardError;
        const std::size_t diagnostic = shown.find("Runtime error 161 at 0x");
        ASSERT_NE(diagnostic, std::string::npos) << shown;
        if (!atTerminal) {
            EXPECT_EQ(diagnostic, 0u) << shown;
            EXPECT_EQ(shown.find("tessarwick:"), std::string::npos) << shown;
            continue;
        }
        EXPECT_TRUE(
            endsErased(shown.substr(0, diagnostic), shown.substr(0, shown.rfind('\r', diagnostic - 2))))
            << shown;
        const std::string reason =
            "\ntessarwick: the run failed: the device failed (write-protected, not ready, or a read or write "
            "fault); exit status 161, report so far: clip.mpg-Tessarwick.log\n";
        ASSERT_GT(shown.size(), reason.size());
        EXPECT_EQ(shown.substr(shown.size() - reason.size()), reason) << shown;
    }
}

}  // namespace
}  // namespace tessarwick::testing
