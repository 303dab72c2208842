// Faults at a chosen call, with the project's preloaded fault injector: the Nth write-back,
// a later read, the Nth write-out of the report, the lock; and what the system does to a
// run from outside: closed standard streams, a pipe without a reader, a second run on the
// same file, a file truncated while it is read. Whatever fails, the status is never 0,
// what was written before stays written, and nothing after the failure happens.
#include "support/fault_injection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"

extern char** environ;

namespace tessarwick::testing {
namespace {

constexpr std::size_t block = 4096;

// The injector is preloaded into the Linux binary and wraps its C library calls; a tool run
// under an emulator does its I/O through the emulator, whose own start-up it would break.
class FaultInjection : public ::testing::Test {
  protected:
    void SetUp() override {
        if (toolIsEmulated())
            GTEST_SKIP() << "the fault injector wraps the Linux binary's C library calls only";
    }
};

bool isRunTimeErrorDiagnostic(const std::string& text, int status) {
    const std::regex form("Runtime error " + std::to_string(status) + " at 0x[0-9A-Fa-f]+\n(.+\n)+\n");
    return std::regex_match(text, form);
}

std::string ioErrorLine(int status) {
    return "# Terminating due to I/O error " + std::to_string(status) + "\r\n";
}

// A file of `size` bytes with an MPEG-2 header (aspect ratio 2) 100 bytes into each of
// `blocks`, so that /all /ar=3 patches each and writes back each one's window on its own.
Bytes videoWithHeadersIn(std::size_t size, const std::vector<std::size_t>& blocks) {
    Bytes bytes(size, 0x55);
    for (std::size_t b : blocks) putMpeg2Header(bytes, b * block + 100);
    return bytes;
}

// `complete` up to `offset`, `original` from there on: what a run that stopped at the
// window beginning at `offset` leaves.
Bytes patchedUpTo(const Bytes& complete, const Bytes& original, std::size_t offset) {
    Bytes expected(complete.begin(), complete.begin() + static_cast<std::ptrdiff_t>(offset));
    expected.insert(expected.end(), original.begin() + static_cast<std::ptrdiff_t>(offset), original.end());
    return expected;
}

const std::vector<std::string> patchAllArguments{"/f=clip.mpg", "/ar=3", "/all", "/log"};

// Eight whole blocks and a partial tail, a header in each block: eight write-backs.
const Bytes& eightWindowVideo() {
    static const Bytes video = videoWithHeadersIn(8 * block + 1000, {0, 1, 2, 3, 4, 5, 6, 7});
    return video;
}

TEST_F(FaultInjection, TheNthWriteBackFailsAndOnlyTheWindowsBeforeItAreWritten) {
    const Bytes& original = eightWindowVideo();
    const CompleteRun complete = completeRun(original, patchAllArguments);
    ASSERT_EQ(differingOffsets(original, complete.video).size(), 8u) << "each header's aspect ratio byte";

    struct WriteBackCase {
        const char* name;
        int error;
        long shortBytes;
        int expectedStatus;
    };
    // A write-back is the one changed byte (the aspect ratio's); a short one moves none.
    const WriteBackCase kinds[] = {
        {"EIO", EIO, -1, 160},
        {"ENOSPC", ENOSPC, -1, 101},
        {"short", 0, 0, 101},
    };
    for (const WriteBackCase& kind : kinds) {
        for (int nth : {1, 2, 5, 8}) {
            const std::string context = std::string(kind.name) + " at write-back " + std::to_string(nth);
            TempDir directory;
            writeFile(directory.file("clip.mpg"), original);

            const RunResult result =
                runWithFault(Fault("pwrite", nth).failingWith(kind.error).movingAtMost(kind.shortBytes),
                             patchAllArguments, directory.path());

            EXPECT_EQ(result.status, kind.expectedStatus) << context << "\n" << result.standardError;
            EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, kind.expectedStatus))
                << context << "\n"
                << result.standardError;
            const std::size_t failedWindow = static_cast<std::size_t>(nth - 1);
            EXPECT_EQ(readFile(directory.file("clip.mpg")),
                      patchedUpTo(complete.video, original, failedWindow * block))
                << context;
            // Every line up to the failed header's, then the termination line.
            EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                      (nth < 8 ? reportBeforeLine(complete.report, "+ Sequenceheader found at ", nth + 1)
                               : reportBeforeLine(complete.report, "# Sequenceheader found ")) +
                          ioErrorLine(kind.expectedStatus))
                << context;
        }
    }
}

// Reads go 1 MiB at a time. The second read fails: every window whose look-ahead block
// came with the first read (blocks 0 to 255) is handled, the headers up to block 254 are
// patched, and nothing from block 255 on is touched.
TEST_F(FaultInjection, ALaterReadFailsAndOnlyWhatCameBeforeIsHandled) {
    const Bytes original = videoWithHeadersIn(3 * 1024 * 1024, {0, 100, 254, 255, 256, 400, 700});
    const CompleteRun complete = completeRun(original, patchAllArguments);
    ASSERT_EQ(differingOffsets(original, complete.video).size(), 7u);

    struct ReadCase {
        const char* name;
        int error;
        long shortBytes;
        int expectedStatus;
    };
    const ReadCase cases[] = {
        {"EIO", EIO, -1, 161},
        {"end of file (a short read)", 0, 0, 100},
    };
    for (const ReadCase& c : cases) {
        TempDir directory;
        writeFile(directory.file("clip.mpg"), original);

        const RunResult result =
            runWithFault(Fault("read", 2).failingWith(c.error).movingAtMost(c.shortBytes), patchAllArguments,
                         directory.path());

        EXPECT_EQ(result.status, c.expectedStatus) << c.name << "\n" << result.standardError;
        EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, c.expectedStatus)) << c.name;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), patchedUpTo(complete.video, original, 255 * block))
            << c.name;
        // The headers up to block 254's are reported, block 255's is not.
        EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                  reportBeforeLine(complete.report, "+ Sequenceheader found at 1044584 ") +
                      ioErrorLine(c.expectedStatus))
            << c.name;
    }
}

TEST_F(FaultInjection, TheNthWriteOutOfTheReportFailsAndTheBuffersBeforeItStay) {
    const Bytes& original = eightWindowVideo();
    const CompleteRun complete = completeRun(original, patchAllArguments);
    ASSERT_GT(complete.report.size(), 10u * 256u);

    const std::pair<const char*, int> errors[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}};
    for (const auto& [errorName, error] : errors) {
        for (int nth : {1, 3, 10}) {
            const std::string context = std::string(errorName) + " at write-out " + std::to_string(nth);
            TempDir directory;
            writeFile(directory.file("clip.mpg"), original);

            const RunResult result =
                runWithFault(Fault("write", nth).failingWith(error), patchAllArguments, directory.path());

            EXPECT_EQ(result.status, 101) << context << "\n" << result.standardError;
            EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, 101)) << context;
            EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                      complete.report.substr(0, static_cast<std::size_t>(nth - 1) * 256))
                << context;
        }
    }
}

// The size queries: the first fstat checks the report file when it is opened, the second
// the video file, the third measures it before the scan, the fourth makes sure the file
// still reaches the header's changed byte before it is written back, the last measures it
// after the scan. A failure of the third ends the run before anything is read or echoed;
// of the fourth, before the write-back; of the last, after every write-back but before
// the summary.
TEST_F(FaultInjection, AFailingSizeQueryEndsTheRunWhereItHappens) {
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/log"};
    const Bytes original = videoOfSize(3 * block);
    const CompleteRun complete = completeRun(original, arguments);
    struct SizeCase {
        const char* name;
        int nth;
        bool patched;
        const char* lineNeverWritten;
    };
    const SizeCase cases[] = {{"size before the scan", 3, false, "* Parameter given"},
                              {"size before the write-back", 4, false, "# Sequenceheader found "},
                              {"size after the scan", 5, true, "# Sequenceheader found "}};
    for (const SizeCase& c : cases) {
        TempDir directory;
        writeFile(directory.file("clip.mpg"), original);

        const RunResult result =
            runWithFault(Fault("fstat", c.nth).failingWith(EIO), arguments, directory.path());

        EXPECT_EQ(result.status, 162) << c.name << "\n" << result.standardError;
        EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, 162)) << c.name;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), c.patched ? complete.video : original) << c.name;
        EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                  reportBeforeLine(complete.report, c.lineNeverWritten) + ioErrorLine(162))
            << c.name;
    }
}

// Where the file system cannot lock (NFS without a lock daemon, some FUSE and SMB mounts)
// the run goes on without the lock; where another holder has the file it is refused
// before anything is read.
TEST_F(FaultInjection, ALockTheFileSystemCannotGiveIsDoneWithoutButAHeldOneRefuses) {
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/log"};
    const Bytes original = videoOfSize(3 * block);
    const CompleteRun complete = completeRun(original, arguments);
    ASSERT_NE(complete.video, original);

    struct LockCase {
        const char* name;
        int error;
        bool proceeds;
    };
    const LockCase cases[] = {
        {"ENOLCK", ENOLCK, true}, {"EOPNOTSUPP", EOPNOTSUPP, true}, {"ENOSYS", ENOSYS, true},
        {"EINVAL", EINVAL, true}, {"EAGAIN", EAGAIN, false},        {"EACCES", EACCES, false},
    };
    for (const LockCase& c : cases) {
        TempDir directory;
        writeFile(directory.file("clip.mpg"), original);
        const std::string trace = directory.file("calls.txt");

        const RunResult result = runWithFault(
            Fault("fcntl").failingWith(c.error).countingOnlyCommand(F_OFD_SETLK).tracingTo(trace), arguments,
            directory.path());

        const std::string calls = textOf(trace);
        if (c.proceeds) {
            EXPECT_EQ(result.status, 0) << c.name << "\n" << result.standardError;
            EXPECT_EQ(readFile(directory.file("clip.mpg")), complete.video) << c.name;
            EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")).substr(0, 200),
                      complete.report.substr(0, 200))
                << c.name;
        } else {
            EXPECT_EQ(result.status, 2) << c.name << "\n" << result.standardError;
            EXPECT_EQ(readFile(directory.file("clip.mpg")), original) << c.name;
            EXPECT_EQ(calls.find("read\n"), std::string::npos) << c.name << ": calls made\n" << calls;
            EXPECT_NE(textOf(directory.file("clip.mpg-Tessarwick.log"))
                          .find("# Terminating due to illegal filename given\r\n"),
                      std::string::npos)
                << c.name;
        }
        EXPECT_NE(calls.find("fcntl\n"), std::string::npos) << c.name << ": the lock was never asked for";
    }
}

// Started with standard streams closed, as some schedulers and service wrappers do: the
// files the run opens must not take their numbers, or the diagnostic of a failed read would
// land in the video file. The read fails at once, so nothing is patched either.
TEST_F(FaultInjection, ClosedStandardStreamsNeverBecomeTheVideoFile) {
    struct ClosedCase {
        const char* redirections;
        std::vector<std::string> arguments;
    };
    const ClosedCase cases[] = {
        {">&- 2>&-", {"/f=clip.mpg", "/ar=3", "/log"}},
        {">&- 2>&-", {"/f=clip.mpg", "/ar=3"}},
        {"<&- 2>&-", {"/f=clip.mpg", "/ar=3", "/log"}},
        {"<&- >&- 2>&-", {"/f=clip.mpg", "/ar=3", "/log"}},
    };
    const Bytes original = videoOfSize(3 * block);
    for (const ClosedCase& c : cases) {
        const std::string context = std::string(c.redirections) + " " + joined(c.arguments);
        std::vector<std::string> command{"sh", "-c", std::string("exec \"$@\" ") + c.redirections, "sh"};
        for (const std::string& part : faultyToolCommand(Fault("read").failingWith(EIO)))
            command.push_back(part);
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        TempDir directory;
        writeFile(directory.file("clip.mpg"), original);

        const RunResult failed = runProgram(command, directory.path());

        EXPECT_EQ(failed.status, 161) << context;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), original) << context;

        // The same run without the fault patches as it would with the streams open.
        std::vector<std::string> plain{"sh", "-c", std::string("exec \"$@\" ") + c.redirections, "sh",
                                       TESSARWICK_BINARY};
        plain.insert(plain.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(runProgram(plain, directory.path()).status, 0) << context;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), completeRun(original, c.arguments).video) << context;
    }
}

// The usage text goes to a pipe whose reader has already gone. With the signal at its
// default (as a shell leaves it), the write must fail and end the run with 101, not kill it.
TEST_F(FaultInjection, AUsageTextIntoAPipeWithoutAReaderEndsWith101) {
    TempDir directory;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
    const std::string errorPath = directory.file("stderr.txt");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(TESSARWICK_BINARY), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, TESSARWICK_BINARY, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeEnds[1]);
    ASSERT_EQ(spawned, 0);
    int waitStatus = 0;
    ASSERT_EQ(waitpid(child, &waitStatus, 0), child);

    ASSERT_FALSE(WIFSIGNALED(waitStatus)) << "killed by signal " << WTERMSIG(waitStatus);
    EXPECT_EQ(WEXITSTATUS(waitStatus), 101);
    EXPECT_TRUE(isRunTimeErrorDiagnostic(textOf(errorPath), 101)) << textOf(errorPath);
}

// The first run is held at its first read, with the file open and locked and its report
// claimed; a second run on the same file meanwhile, with a report of the same name or
// without one, is refused with 2 and leaves both the file and the first run's report alone:
// the file ends as the first run alone leaves it, and the report whole.
TEST_F(FaultInjection, ASecondRunOnTheSameFileIsRefusedWhileTheFirstGoesOn) {
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/all", "/log"};
    const Bytes& original = eightWindowVideo();
    const CompleteRun complete = completeRun(original, arguments);
    for (const bool secondWithReport : {false, true}) {
        const std::string context = secondWithReport ? "second run with /log" : "second run without /log";
        TempDir directory;
        writeFile(directory.file("clip.mpg"), original);
        const std::string hold = directory.file("hold");
        std::vector<std::string> secondArguments{"/f=clip.mpg", "/vs=480", "/all"};
        if (secondWithReport) secondArguments.push_back("/log");

        RunResult first;
        std::thread firstRun([&] {
            first = runWithFault(Fault("read").holdingWhileExists(hold), arguments, directory.path());
        });
        const bool held = waitForHeldProcess(hold) > 0;
        const RunResult second = held ? runTool(secondArguments, directory.path()) : RunResult{};
        std::filesystem::remove(hold);
        firstRun.join();

        ASSERT_TRUE(held) << context << ": the first run never reached its first read";
        EXPECT_EQ(second.status, 2) << context << "\n" << second.standardError;
        EXPECT_EQ(first.status, 0) << context << "\n" << first.standardError;
        EXPECT_EQ(readFile(directory.file("clip.mpg")), complete.video) << context;
        // All but the time line, whose figures differ from run to run.
        const std::string report = textOf(directory.file("clip.mpg-Tessarwick.log"));
        EXPECT_EQ(reportBeforeLine(report, "# time taken "),
                  reportBeforeLine(complete.report, "# time taken "))
            << context;
        EXPECT_EQ(reportLines(report).size(), reportLines(complete.report).size()) << context;
    }
}

// Another process truncates the file while the run waits at its second 1 MiB read: that
// read brings half a MiB and the next one nothing. Every window whose look-ahead arrived is
// handled; the run ends with 100, and nothing is written past the failure, so the file
// keeps the size the other process gave it.
TEST_F(FaultInjection, AFileTruncatedWhileItIsReadEndsWith100AndIsNotWrittenPastTheFailure) {
    const Bytes original = videoWithHeadersIn(3 * 1024 * 1024, {0, 100, 300, 382, 383, 500});
    const CompleteRun complete = completeRun(original, patchAllArguments);
    constexpr std::size_t truncatedSize = 384 * block;  // 1.5 MiB
    TempDir directory;
    const std::string videoPath = directory.file("clip.mpg");
    writeFile(videoPath, original);

    bool held = false;
    const RunResult result =
        runWhileTheFileIsShortened(Fault("read", 2), directory.file("hold"), patchAllArguments,
                                   directory.path(), videoPath, truncatedSize, held);

    ASSERT_TRUE(held) << "the run never reached its second read";
    EXPECT_EQ(result.status, 100) << result.standardError;
    EXPECT_TRUE(isRunTimeErrorDiagnostic(result.standardError, 100)) << result.standardError;
    Bytes expected = patchedUpTo(complete.video, original, 383 * block);
    expected.resize(truncatedSize);
    EXPECT_EQ(readFile(videoPath), expected);
}

}  // namespace
}  // namespace tessarwick::testing
