// Runs the tool with the project's fault injector preloaded: the Nth call of read, pwrite,
// fstat, write, fcntl, fdatasync or close fails with an errno, comes back short, waits for
// the test, or has a signal arrive just before it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/run_tool.h"
#include "support/test_files.h"

namespace tessarwick::testing {

struct Fault {
    explicit Fault(std::string callName, int callNumber = 1) : call(std::move(callName)), nth(callNumber) {}
    Fault& failingWith(int errorNumber) {
        error = errorNumber;
        return *this;
    }
    Fault& movingAtMost(long bytes) {
        shortBytes = bytes;
        return *this;
    }
    Fault& countingOnlyCommand(int command) {
        fcntlCommand = command;
        return *this;
    }
    Fault& holdingWhileExists(std::string path) {
        holdPath = std::move(path);
        return *this;
    }
    // Holds at the `callNumber`th call of the same kind instead of the faulted one.
    Fault& holdingAtCall(int callNumber) {
        holdNth = callNumber;
        return *this;
    }
    Fault& signalling(int signalNumber) {
        signal = signalNumber;
        return *this;
    }
    Fault& tracingTo(std::string path) {
        tracePath = std::move(path);
        return *this;
    }

    std::string call;       // read, pwrite, fstat, write, fcntl, fdatasync or close
    int nth = 1;            // which call of that name, from 1
    int error = 0;          // fail with this errno
    long shortBytes = -1;   // or move at most this many bytes
    int fcntlCommand = -1;  // fcntl: count only this command
    std::string holdPath;   // wait before the call while this file (holding the pid) exists
    int holdNth = 0;        // hold at this call of the kind (0: at the faulted one)
    int signal = 0;         // the process sends itself this signal before the call
    std::string tracePath;  // log every call's name here
};

// The shared AddressSanitizer runtime this test program runs with ("" in a normal build).
// The tool is built the same way, and a preloaded library must come after that runtime.
std::string sharedSanitizerRuntime();

// The value of LD_PRELOAD that puts `libraries` after the sanitizer runtime, if any.
std::string preloadValue(const std::string& libraries);

// "env", the injector's variables and the tool's path, ready for the tool's arguments.
std::vector<std::string> faultyToolCommand(const Fault& fault);

// Runs the tool with `arguments` under `fault`.
RunResult runWithFault(const Fault& fault, const std::vector<std::string>& arguments,
                       const std::string& workingDirectory);

// Waits (at most 20 s) until the injector holds the run at `holdPath`, which it creates
// holding the process id; answers that id, or 0 when the run was never held.
int waitForHeldProcess(const std::string& holdPath);

// Runs the tool with `arguments` under `fault`, whose hold file is `holdPath`; while the run
// is held, another process (this one) shortens `videoPath` to `shortenedSize` bytes, then
// lets the run go on. `held` tells whether the run was held at all.
RunResult runWhileTheFileIsShortened(Fault fault, const std::string& holdPath,
                                     const std::vector<std::string>& arguments,
                                     const std::string& workingDirectory, const std::string& videoPath,
                                     std::size_t shortenedSize, bool& held);

// What the same run does without a fault, for comparison: the video file and the report
// ("" when it wrote none) of `arguments` run on `video` as clip.mpg.
struct CompleteRun {
    Bytes video;
    std::string report;
};
CompleteRun completeRun(const Bytes& video, const std::vector<std::string>& arguments);

}  // namespace tessarwick::testing
