// Real I/O failures after the openings, from the project's preloaded fault injector: a
// report that cannot be written out (a full disk), standard output on /dev/full, and
// failing read, pwrite, fdatasync and close calls of the video file. Each ends the process
// at once with the failure's number as status and a diagnostic on standard error, nothing
// that comes after the failure happens, and after a failure of the video file the report
// ends with its buffered lines and "# Terminating due to I/O error N".
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/fault_injection.h"
#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

// "Runtime error <status> at 0x<address>", at least one line of the stack trace, and an
// empty line. The addresses themselves differ from build to build.
bool isRunTimeErrorDiagnostic(const std::string& text, int status) {
    const std::regex form("Runtime error " + std::to_string(status) + " at 0x[0-9A-Fa-f]+\n(.+\n)+\n");
    return std::regex_match(text, form);
}

std::string ioErrorLine(int status) {
    return "# Terminating due to I/O error " + std::to_string(status) + "\r\n";
}

// The injector wraps the C library of the Linux binary; an emulated tool does its I/O
// through the emulator, whose own start-up the injected failures would break.
class IoFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        if (toolIsEmulated())
            GTEST_SKIP() << "the fault injector wraps the Linux binary's C library calls only";
    }
};

// Every way a run can end writes the report out at the latest when it closes it; on a full
// disk that write fails, and the run ends with status 101 instead of its own. The file
// line and the echo fill less than the report's 256-byte buffer, so the first write-out
// comes at the end of a refused run, and in the middle of the header's field lines for a
// run that would patch: before the patch is written back.
TEST_F(IoFailure, AReportOnAFullDiskEndsTheRunWith101) {
    struct FullDiskCase {
        const char* name;
        std::vector<std::string> arguments;
        std::size_t videoSize;  // 0: no video file
        int statusOnAnEmptyDisk;
        std::string reportName;
    };
    const FullDiskCase cases[] = {
        {"no file name", {"/log"}, 0, 1, "-Tessarwick.log"},
        {"missing file", {"/f=clip.mpg", "/log"}, 0, 2, "clip.mpg-Tessarwick.log"},
        {"file too small", {"/f=clip.mpg", "/ar=3", "/log"}, 100, 4, "clip.mpg-Tessarwick.log"},
        {"illegal value", {"/f=clip.mpg", "/ar=16", "/log"}, 12288, 16, "clip.mpg-Tessarwick.log"},
        {"a run that would patch", {"/f=clip.mpg", "/ar=3", "/log"}, 12288, 0, "clip.mpg-Tessarwick.log"},
        {"a report-only run", {"/f=clip.mpg", "/log"}, 12288, 0, "clip.mpg-Tessarwick.log"},
    };
    for (const FullDiskCase& c : cases) {
        const std::string context = std::string(c.name) + ": arguments " + joined(c.arguments);
        // The same run with room for its report ends with its own status.
        {
            TempDir directory;
            if (c.videoSize != 0) writeFile(directory.file("clip.mpg"), videoOfSize(c.videoSize));
            EXPECT_EQ(runTool(c.arguments, directory.path()).status, c.statusOnAnEmptyDisk) << context;
        }
        for (int error : {ENOSPC, EDQUOT}) {
            TempDir directory;
            Bytes video;
            if (c.videoSize != 0) {
                video = videoOfSize(c.videoSize);
                writeFile(directory.file("clip.mpg"), video);
            }

            const RunResult result =
                runWithFault(Fault("write").failingWith(error), c.arguments, directory.path());

            EXPECT_EQ(result.status, 101) << context;
            EXPECT_EQ(result.standardOutput, "") << context;
            EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, 101)) << context << "\n"
                                                                             << result.standardError;
            EXPECT_EQ(textOf(directory.file(c.reportName)), "") << context;
            if (!video.empty()) {
                EXPECT_EQ(readFile(directory.file("clip.mpg")), video) << context;
            }
        }
    }
}

TEST(IoFailureOfTheConsole, AUsageTextThatCannotBeWrittenEndsWith101) {
    TempDir directory;

    std::vector<std::string> commandLine{"sh", "-c", "exec \"$@\" > /dev/full", "sh"};
    for (const std::string& part : toolCommand()) commandLine.push_back(part);
    const RunResult result = runProgram(commandLine, directory.path());

    EXPECT_EQ(result.status, 101);
    EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, 101)) << result.standardError;
    EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{});
}

struct ErrorCase {
    const char* errorName;
    int error;
    int expectedStatus;
};

// The first read of the video file fails. Until then the report holds the header line,
// the file line and the echo, all still in its buffer; they reach the report with the
// termination line, and the file is neither patched nor closed by the program. An
// interrupted read is no failure: it is made again and the run goes through.
TEST_F(IoFailure, AFailingReadEndsTheRunWithTheErrorsStatus) {
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/log"};
    const Bytes video = videoOfSize(12288);
    const ErrorCase cases[] = {
        {"EIO", EIO, 161},
        {"EINVAL", EINVAL, 87},
        {"EBADF", EBADF, 6},
        {"ENOMEM", ENOMEM, 8},
        {"EACCES", EACCES, 5},
        {"EAGAIN", EAGAIN, 5},
        {"ENXIO", ENXIO, 152},
        {"ENODEV", ENODEV, 152},
        {"EISDIR (any other)", EISDIR, 162},
        {"EINTR (retried)", EINTR, 0},
    };
    const CompleteRun complete = completeRun(video, arguments);
    const Bytes& patched = complete.video;
    const std::string& fullReport = complete.report;
    for (const ErrorCase& c : cases) {
        TempDir directory;
        writeFile(directory.file("clip.mpg"), video);

        const RunResult result =
            runWithFault(Fault("read").failingWith(c.error), arguments, directory.path());

        EXPECT_EQ(result.status, c.expectedStatus) << "read fails with " << c.errorName << "\n"
                                                   << result.standardError;
        EXPECT_EQ(result.standardOutput, "") << c.errorName;
        const std::string report = textOf(directory.file("clip.mpg-Tessarwick.log"));
        if (c.expectedStatus == 0) {
            EXPECT_EQ(result.standardError, "") << c.errorName;
            EXPECT_EQ(report.substr(0, 200), fullReport.substr(0, 200)) << c.errorName;
            EXPECT_EQ(readFile(directory.file("clip.mpg")), patched) << c.errorName;
            continue;
        }
        EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, c.expectedStatus)) << c.errorName << "\n"
                                                                                      << result.standardError;
        EXPECT_EQ(report,
                  reportBeforeLine(fullReport, "+ Sequenceheader found at") + ioErrorLine(c.expectedStatus))
            << c.errorName;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), video) << c.errorName;
        EXPECT_EQ(entriesOf(directory.path()),
                  (std::vector<std::string>{"clip.mpg", "clip.mpg-Tessarwick.log"}))
            << c.errorName;
    }
}

// The write-back of the patched header, or the flush that puts it on the disk, fails. The
// report holds every line up to the summary, which is never written, and the termination
// line. A failed write-back leaves the file as it was; after a failed flush the bytes may
// be in the file, but the status says that they may not be on the disk.
TEST_F(IoFailure, AFailingWriteBackOrFlushEndsTheRunWithTheErrorsStatus) {
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/log"};
    const Bytes video = videoOfSize(12288);
    const CompleteRun complete = completeRun(video, arguments);
    const Bytes& patched = complete.video;
    const std::string& fullReport = complete.report;
    ASSERT_NE(patched, video) << "the run without a failure must patch";
    const std::string reportBeforeSummary = reportBeforeLine(fullReport, "# Sequenceheader found ");
    ASSERT_NE(reportBeforeSummary, fullReport);

    struct CallCase {
        const char* call;
        ErrorCase error;
    };
    const CallCase cases[] = {
        {"pwrite", {"EIO", EIO, 160}},        {"pwrite", {"ENOSPC", ENOSPC, 101}},
        {"pwrite", {"EDQUOT", EDQUOT, 101}},  {"pwrite", {"EFBIG", EFBIG, 101}},
        {"pwrite", {"EROFS", EROFS, 150}},    {"pwrite", {"ESPIPE", ESPIPE, 156}},
        {"pwrite", {"EPERM", EPERM, 5}},      {"pwrite", {"EINVAL", EINVAL, 87}},
        {"fdatasync", {"EIO", EIO, 160}},     {"fdatasync", {"ENOSPC", ENOSPC, 101}},
        {"fdatasync", {"EROFS", EROFS, 150}},
    };
    for (const CallCase& c : cases) {
        const std::string context = std::string(c.call) + " fails with " + c.error.errorName;
        TempDir directory;
        writeFile(directory.file("clip.mpg"), video);

        const RunResult result =
            runWithFault(Fault(c.call).failingWith(c.error.error), arguments, directory.path());

        EXPECT_EQ(result.status, c.error.expectedStatus) << context << "\n" << result.standardError;
        EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, c.error.expectedStatus))
            << context << "\n"
            << result.standardError;
        EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                  reportBeforeSummary + ioErrorLine(c.error.expectedStatus))
            << context;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), std::string(c.call) == "pwrite" ? video : patched)
            << context;
    }
}

// A call that a signal interrupts (EINTR) is made again: whichever call it is, the run
// goes through as if nothing had happened.
TEST_F(IoFailure, AnInterruptedCallIsMadeAgain) {
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/all", "/log"};
    Bytes video = videoOfSize(12288);
    putMpeg2Header(video, 4096 + 100);
    const CompleteRun complete = completeRun(video, arguments);
    const Bytes& patched = complete.video;
    const std::string& fullReport = complete.report;
    struct CallCase {
        const char* call;
        int nth;
        int fcntlCommand;  // fcntl: count only this command
    };
    // The fcntl is the lock of the video file, the first one a run takes.
    const CallCase calls[] = {{"read", 1, -1},  {"pwrite", 1, -1},    {"pwrite", 2, -1},
                              {"write", 1, -1}, {"fdatasync", 1, -1}, {"fcntl", 1, F_OFD_SETLK}};
    for (const auto& [call, nth, fcntlCommand] : calls) {
        const std::string context = std::string(call) + " " + std::to_string(nth) + " interrupted";
        TempDir directory;
        writeFile(directory.file("clip.mpg"), video);

        const RunResult result =
            runWithFault(Fault(call, nth).failingWith(EINTR).countingOnlyCommand(fcntlCommand), arguments,
                         directory.path());

        EXPECT_EQ(result.status, 0) << context << "\n" << result.standardError;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), patched) << context;
        EXPECT_EQ(reportBeforeLine(textOf(directory.file("clip.mpg-Tessarwick.log")), "# time taken "),
                  reportBeforeLine(fullReport, "# time taken "))
            << context;
    }
}

// A failing close of the video file ends the run before the line that would follow it:
// the termination line of a file too small, or the summary of a finished scan.
TEST_F(IoFailure, AFailingCloseOfTheVideoFileEndsTheRunBeforeTheReportGoesOn) {
    struct CloseCase {
        const char* name;
        std::size_t videoSize;
        const char* lineNeverWritten;
    };
    const CloseCase cases[] = {
        {"file too small: closed before the termination line", 12287, "# Terminating due to file to small"},
        {"report-only run: closed by the scan, before the summary", 12288, "# Sequenceheader found "},
    };
    for (const CloseCase& c : cases) {
        const std::vector<std::string> arguments{"/f=clip.mpg", "/log"};
        const Bytes video(c.videoSize, 0x00);
        std::string fullReport;
        {
            TempDir directory;
            writeFile(directory.file("clip.mpg"), video);
            runTool(arguments, directory.path());
            fullReport = textOf(directory.file("clip.mpg-Tessarwick.log"));
        }
        TempDir directory;
        writeFile(directory.file("clip.mpg"), video);

        const RunResult result = runWithFault(Fault("close").failingWith(EIO), arguments, directory.path());

        EXPECT_EQ(result.status, 162) << c.name << "\n" << result.standardError;
        EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, 162)) << c.name << "\n"
                                                                         << result.standardError;
        EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                  reportBeforeLine(fullReport, c.lineNeverWritten) + ioErrorLine(162))
            << c.name;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), video) << c.name;
    }
}

}  // namespace
}  // namespace tessarwick::testing
