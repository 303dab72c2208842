/*
 * Builds the command lines that start the tool through "env", with LD_PRELOAD and
 * TESSARWICK_FAULT_* variables that tell the project's fault injector what to do. runWithFault
 * appends the tool's own arguments to that command and runs it. runWhileTheFileIsShortened runs
 * the same command on a second thread and waits until the injector writes its process id into the
 * hold file. It then shortens the video and deletes the hold file so the run can go on.
 * completeRun gives the fault-free run to compare against.
 */
#include "support/fault_injection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tessarwick::testing {

std::string sharedSanitizerRuntime() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // Each line of the memory map shows a mapped file's path from its first '/'. The first path
    // containing libasan.so is answered; "" means no such runtime is mapped.
    while (std::getline(maps, line)) {
        std::size_t path = line.find('/');
        if (path != std::string::npos && line.find("/libasan.so", path) != std::string::npos)
            return line.substr(path);
    }
    return "";
}

std::string preloadValue(const std::string& libraries) {
    const std::string runtime = sharedSanitizerRuntime();
    // For example, runtime "/lib/libasan.so" and libraries "inj.so" give "/lib/libasan.so inj.so".
    return runtime.empty() ? libraries : runtime + " " + libraries;
}

std::vector<std::string> faultyToolCommand(const Fault& fault) {
    std::vector<std::string> command{"env", "LD_PRELOAD=" + preloadValue(TESSARWICK_FAULT_INJECTOR),
                                     "TESSARWICK_FAULT_CALL=" + fault.call,
                                     "TESSARWICK_FAULT_NTH=" + std::to_string(fault.nth)};
    // Optional variables are passed only when they differ from their defaults (0, -1 or empty), so
    // the injector finds them unset.
    if (fault.error != 0) command.push_back("TESSARWICK_FAULT_ERRNO=" + std::to_string(fault.error));
    if (fault.shortBytes >= 0)
        command.push_back("TESSARWICK_FAULT_SHORT=" + std::to_string(fault.shortBytes));
    if (fault.fcntlCommand >= 0)
        command.push_back("TESSARWICK_FAULT_FCNTL_COMMAND=" + std::to_string(fault.fcntlCommand));
    if (!fault.holdPath.empty()) command.push_back("TESSARWICK_FAULT_HOLD=" + fault.holdPath);
    if (fault.holdNth != 0) command.push_back("TESSARWICK_FAULT_HOLD_NTH=" + std::to_string(fault.holdNth));
    if (fault.signal != 0) command.push_back("TESSARWICK_FAULT_SIGNAL=" + std::to_string(fault.signal));
    if (!fault.tracePath.empty()) command.push_back("TESSARWICK_FAULT_TRACE=" + fault.tracePath);
    command.push_back(TESSARWICK_BINARY);
    return command;
}

RunResult runWithFault(const Fault& fault, const std::vector<std::string>& arguments,
                       const std::string& workingDirectory) {
    std::vector<std::string> command = faultyToolCommand(fault);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, workingDirectory);
}

int waitForHeldProcess(const std::string& holdPath) {
    // 2000 tries 10 ms apart make the 20 s limit. The file can exist before the pid is written
    // into it, so an empty file counts as not yet held.
    for (int i = 0; i < 2000; ++i) {
        if (fileExists(holdPath)) {
            const std::string text = textOf(holdPath);
            if (!text.empty()) return std::stoi(text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

RunResult runWhileTheFileIsShortened(Fault fault, const std::string& holdPath,
                                     const std::vector<std::string>& arguments,
                                     const std::string& workingDirectory, const std::string& videoPath,
                                     std::size_t shortenedSize, bool& held) {
    // The Fault is taken by value, so adding the hold path leaves the caller's copy unchanged.
    fault.holdingWhileExists(holdPath);
    RunResult result;
    std::thread run([&] { result = runWithFault(fault, arguments, workingDirectory); });
    held = waitForHeldProcess(holdPath) > 0;
    if (held) std::filesystem::resize_file(videoPath, shortenedSize);
    // The hold file is deleted even when no hold was seen, so a run that reaches its hold late
    // does not wait forever. The join must come after this deletion.
    std::filesystem::remove(holdPath);
    run.join();
    return result;
}

CompleteRun completeRun(const Bytes& video, const std::vector<std::string>& arguments) {
    TempDir directory;
    writeFile(directory.file("clip.mpg"), video);
    const RunResult result = runTool(arguments, directory.path());
    // EXPECT_EQ records a failure but does not stop the test, so the files are still read back.
    EXPECT_EQ(result.status, 0) << result.standardError;
    const std::string reportPath = directory.file("clip.mpg-Tessarwick.log");
    return {readFile(directory.file("clip.mpg")), fileExists(reportPath) ? textOf(reportPath) : ""};
}

}  // namespace tessarwick::testing
