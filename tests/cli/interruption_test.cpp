// Runs that end early and are run again: a real signal from outside (Ctrl-C, kill, a
// closed terminal), an interruption or a failure at every write-back of a raw /all run and
// of a /demux run whose headers lie in several packets, and a file that another process
// shortens while the run waits. An interrupted run stops between two headers, says so in
// its report and ends with 130; the same command run again then leaves the file exactly
// as one uninterrupted run does. A file that shrank is never made longer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fault_injection.h"
#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {
namespace {

constexpr std::size_t block = 4096;
const std::string interruptionLine = "# Terminating due to interruption\r\n";

class Interruption : public ::testing::Test {
  protected:
    void SetUp() override {
        if (toolIsEmulated()) GTEST_SKIP() << "POSIX signals and the preloaded fault injector";
    }
};

// Eight whole blocks and a partial tail, an MPEG-2 header (aspect ratio 2) 100 bytes into
// each block: /all /ar=3 writes back eight headers, one byte each.
Bytes eightHeaderVideo() {
    Bytes bytes(8 * block + 1000, 0x55);
    for (std::size_t b = 0; b < 8; ++b) putMpeg2Header(bytes, b * block + 100);
    return bytes;
}

struct RunOutcome {
    RunResult result;
    Bytes video;
    std::string report;
};

RunOutcome runOn(const Bytes& video, const std::string& name, const std::vector<std::string>& arguments,
                 const Fault* fault) {
    TempDir directory;
    writeFile(directory.file(name), video);
    RunOutcome run;
    run.result = fault != nullptr ? runWithFault(*fault, arguments, directory.path())
                                  : runTool(arguments, directory.path());
    run.video = readFile(directory.file(name));
    const std::string reportPath = directory.file(name + "-Tessarwick.log");
    if (fileExists(reportPath)) run.report = textOf(reportPath);
    return run;
}

// The run is held just before its third write-back, and the test sends it a signal as a
// user or the system would. The held write-back goes through, the run stops before the
// fourth header, writes its report and ends with 130; the same command again finishes the
// job.
TEST_F(Interruption, ASignalFromOutsideStopsTheRunBetweenTwoHeaders) {
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/all", "/log"};
    const Bytes original = eightHeaderVideo();
    const RunOutcome complete = runOn(original, "clip.mpg", arguments, nullptr);
    ASSERT_EQ(complete.result.status, 0);

    const std::pair<const char*, int> signals[] = {
        {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& [signalName, signalNumber] : signals) {
        TempDir directory;
        const std::string videoPath = directory.file("clip.mpg");
        writeFile(videoPath, original);
        const std::string hold = directory.file("hold");

        RunResult interrupted;
        std::thread run([&] {
            interrupted =
                runWithFault(Fault("pwrite", 3).holdingWhileExists(hold), arguments, directory.path());
        });
        const pid_t pid = static_cast<pid_t>(waitForHeldProcess(hold));
        if (pid > 0) kill(pid, signalNumber);
        std::filesystem::remove(hold);
        run.join();

        ASSERT_GT(pid, 0) << signalName << ": the run never reached its third write-back";
        EXPECT_EQ(interrupted.status, 130) << signalName << "\n" << interrupted.standardError;
        EXPECT_EQ(interrupted.standardError, "") << signalName;
        Bytes expected = original;
        std::copy(complete.video.begin(), complete.video.begin() + 3 * block, expected.begin());
        EXPECT_EQ(readFile(videoPath), expected) << signalName << ": the first three headers, whole";
        EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
                  reportBeforeLine(complete.report, "+ Sequenceheader found at ", 4) + interruptionLine)
            << signalName;

        const RunResult again = runTool(arguments, directory.path());
        EXPECT_EQ(again.status, 0) << signalName;
        EXPECT_EQ(readFile(videoPath), complete.video) << signalName << ": the run again";
    }
}

// One write-back as the injector's trace shows it: `size` bytes at file offset `offset`.
struct WriteBack {
    uint64_t offset;
    std::size_t size;
};

// The write-backs of a run, each header's together: a header's write-back begins with the
// size query that makes sure the file still reaches its bytes, and has one write (the file
// itself) or one per piece of the header in the file (/demux).
std::vector<std::vector<WriteBack>> writeBacksByHeader(const std::string& trace) {
    std::vector<std::vector<WriteBack>> headers;
    std::istringstream lines(trace);
    std::string call;
    bool afterSizeQuery = false;
    while (lines >> call) {
        if (call == "pwrite") {
            WriteBack write{};
            lines >> write.offset >> write.size;
            if (afterSizeQuery) headers.emplace_back();
            headers.back().push_back(write);
        }
        afterSizeQuery = call == "fstat";
    }
    return headers;
}

// `original` with the bytes of the first `count` write-backs as `complete` has them.
Bytes withWriteBacks(const Bytes& original, const Bytes& complete, const std::vector<WriteBack>& writes,
                     std::size_t count) {
    Bytes bytes = original;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t b = 0; b < writes[i].size; ++b)
            bytes[writes[i].offset + b] = complete[writes[i].offset + b];
    return bytes;
}

// Every write-back of a run, failed or interrupted in turn; then the same command again.
// Interrupted, the run finishes the header whose write-back it was in (all its pieces) and
// stops; failed, it stops at once, possibly in the middle of a header's pieces. Either
// way the run again leaves the file as the uninterrupted run does.
TEST_F(Interruption, RunAgainAfterAnInterruptionOrAFailureAtAnyWriteBackTheFileIsAsIfUninterrupted) {
    struct StreamCase {
        const char* name;
        Bytes video;
        std::vector<std::string> arguments;
        std::size_t minimumSplitHeaders;  // headers written back in more than one piece
    };
    const StreamCase streams[] = {
        {"the file itself, /all", eightHeaderVideo(), {"/f=clip.mpg", "/ar=3", "/all", "/log"}, 0},
        // The header at 104437 is cut by a pack header after its byte 10: its vbv byte 11
        // lies in the next video packet.
        {"a DVD program stream, /demux",
         readFile(std::string(TESSARWICK_FIXTURES) + "/dvd_split_header.vob"),
         {"/f=clip.mpg", "/br=7000000", "/vbv=100", "/ar=3", "/all", "/demux", "/log"},
         1},
    };
    for (const StreamCase& stream : streams) {
        TempDir traceDirectory;
        const std::string tracePath = traceDirectory.file("trace.txt");
        const Fault tracing = Fault("pwrite", 0).tracingTo(tracePath);
        const RunOutcome complete = runOn(stream.video, "clip.mpg", stream.arguments, &tracing);
        ASSERT_EQ(complete.result.status, 0) << stream.name;
        const std::vector<std::vector<WriteBack>> headers = writeBacksByHeader(textOf(tracePath));
        std::vector<WriteBack> writes;
        std::vector<std::size_t> headerEnds;  // write-backs up to each header's last
        std::size_t splitHeaders = 0;
        for (const std::vector<WriteBack>& header : headers) {
            writes.insert(writes.end(), header.begin(), header.end());
            headerEnds.push_back(writes.size());
            if (header.size() > 1 && header[1].offset - header[0].offset > 1000) ++splitHeaders;
        }
        ASSERT_GE(headers.size(), 8u) << stream.name;
        ASSERT_GE(splitHeaders, stream.minimumSplitHeaders) << stream.name;
        ASSERT_EQ(withWriteBacks(stream.video, complete.video, writes, writes.size()), complete.video)
            << stream.name << ": the trace shows every write-back";

        struct EndCase {
            const char* name;
            int status;
            std::string lastLine;
        };
        const EndCase ends[] = {{"failed", 160, "# Terminating due to I/O error 160\r\n"},
                                {"interrupted", 130, interruptionLine}};
        for (const EndCase& end : ends) {
            for (std::size_t n = 1; n <= writes.size(); ++n) {
                const std::string context =
                    std::string(stream.name) + ", " + end.name + " at write-back " + std::to_string(n);
                Fault fault("pwrite", static_cast<int>(n));
                if (end.status == 130) {
                    fault.signalling(SIGTERM);
                } else {
                    fault.failingWith(EIO);
                }
                TempDir directory;
                const std::string videoPath = directory.file("clip.mpg");
                writeFile(videoPath, stream.video);

                const RunResult first = runWithFault(fault, stream.arguments, directory.path());

                EXPECT_EQ(first.status, end.status) << context << "\n" << first.standardError;
                const std::string report = textOf(directory.file("clip.mpg-Tessarwick.log"));
                EXPECT_TRUE(report.size() >= end.lastLine.size() &&
                            report.compare(report.size() - end.lastLine.size(), end.lastLine.size(),
                                           end.lastLine) == 0)
                    << context << "\n"
                    << report;
                std::size_t written = n - 1;
                if (end.status == 130) {
                    std::size_t header = 0;
                    while (headerEnds[header] < n) ++header;
                    written = headerEnds[header];
                }
                EXPECT_EQ(readFile(videoPath), withWriteBacks(stream.video, complete.video, writes, written))
                    << context;

                const RunResult again = runTool(stream.arguments, directory.path());
                EXPECT_EQ(again.status, 0) << context << ", run again\n" << again.standardError;
                EXPECT_EQ(readFile(videoPath), complete.video) << context << ", run again";
            }
        }
    }
}

// Another process truncates the file while the run waits just before its fifth header's
// write-back, to 50 bytes short of that header. The run finds that the file no longer
// reaches the header, ends with 100 and leaves the file at the length the other process
// gave it: never longer, and the four headers before patched.
TEST_F(Interruption, AFileShortenedDuringTheRunIsNeverMadeLongerAgain) {
    const std::vector<std::string> arguments{"/f=clip.mpg", "/ar=3", "/all", "/log"};
    const Bytes original = eightHeaderVideo();
    const RunOutcome complete = runOn(original, "clip.mpg", arguments, nullptr);
    constexpr std::size_t shortenedSize = 4 * block + 50;
    TempDir directory;
    const std::string videoPath = directory.file("clip.mpg");
    writeFile(videoPath, original);

    // The size queries: the report, the video file at its opening, its size before the
    // scan, then one before each header's write-back; the eighth is the fifth header's.
    bool held = false;
    const RunResult result = runWhileTheFileIsShortened(Fault("fstat", 8), directory.file("hold"), arguments,
                                                        directory.path(), videoPath, shortenedSize, held);

    ASSERT_TRUE(held) << "the run never reached the fifth header's write-back";
    EXPECT_EQ(result.status, 100) << result.standardError;
    const Bytes expected(complete.video.begin(), complete.video.begin() + shortenedSize);
    EXPECT_EQ(readFile(videoPath), expected);
    EXPECT_EQ(textOf(directory.file("clip.mpg-Tessarwick.log")),
              reportBeforeLine(complete.report, "+ Sequenceheader found at ", 6) +
                  "# Terminating due to I/O error 100\r\n");
}

}  // namespace
}  // namespace tessarwick::testing
