#include "support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/test_files.h"

extern char** environ;

namespace tessarwick::testing {

namespace {

// Reads both pipes to their end without letting either fill up and block the child.
void drain(int outputPipe, int errorPipe, std::string& output, std::string& error) {
    pollfd fds[2] = {{outputPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}};
    std::string* targets[2] = {&output, &error};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Standard error is a pipe, or with `errorAtTerminal` a pseudo-terminal in raw mode, so
// that its bytes arrive as the program wrote them (no LF to CR LF).
RunResult runProgramWith(const std::vector<std::string>& commandLine, const std::string& workingDirectory,
                         bool errorAtTerminal) {
    int outputPipe[2];
    int errorPipe[2];
    if (pipe(outputPipe) != 0) throw std::runtime_error("pipe failed");
    if (errorAtTerminal) {
        if (openpty(&errorPipe[0], &errorPipe[1], nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        termios mode{};
        tcgetattr(errorPipe[1], &mode);
        cfmakeraw(&mode);
        tcsetattr(errorPipe[1], TCSANOW, &mode);
        fcntl(errorPipe[0], F_SETFD, FD_CLOEXEC);
    } else if (pipe(errorPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outputPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    std::vector<char*> argv;
    for (const std::string& argument : commandLine) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outputPipe[1]);
    close(errorPipe[1]);

    RunResult result;
    if (spawned != 0) {
        close(outputPipe[0]);
        close(errorPipe[0]);
        result.standardError = "cannot start " + commandLine[0];
        return result;
    }
    drain(outputPipe[0], errorPipe[0], result.standardOutput, result.standardError);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    return result;
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& commandLine, const std::string& workingDirectory) {
    return runProgramWith(commandLine, workingDirectory, false);
}

RunResult runProgramWithErrorAtTerminal(const std::vector<std::string>& commandLine,
                                        const std::string& workingDirectory) {
    return runProgramWith(commandLine, workingDirectory, true);
}

const char* environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

bool toolIsEmulated() { return environmentText("TESSARWICK_EMULATOR") != nullptr; }

bool toolIsWindows() { return toolPath().ends_with(".exe"); }

std::string toolPath() {
    const char* tool = environmentText("TESSARWICK_TOOL");
    return tool != nullptr ? tool : TESSARWICK_BINARY;
}

std::vector<std::string> toolCommand() {
    std::vector<std::string> command;
    if (const char* emulator = environmentText("TESSARWICK_EMULATOR")) command.push_back(emulator);
    command.push_back(toolPath());
    return command;
}

RunResult runEmulated(const std::vector<std::string>& commandLine, const std::string& workingDirectory) {
    RunResult result = runProgram(commandLine, workingDirectory);
    // Under wine (wine-8.0 of Debian 12) a start now and then ends with status 1 and no
    // output at all without the program having run: seen once in thousands of starts of the
    // windows suites on a loaded 2-core machine. The tool's own status 1 (no file name)
    // looks the same, except that with /log it leaves its report, "-Tessarwick.log"; so a
    // start is made once more only when no such report is there. The tool's own status 1
    // without /log changes nothing, so the second start gives the same answer; when it does
    // not, the first start was dropped, and a note says so, so that a flake that grows common
    // shows in the tests' output.
    //
    // Now and then, too, wine's loader stops before the program runs with "Inconsistency
    // detected by ld.so" on standard error, a text the tool never writes; such a start is
    // made once more as well.
    const bool loaderFailed =
        result.standardError.find("Inconsistency detected by ld.so") != std::string::npos;
    if (loaderFailed ||
        (result.status == 1 && result.standardOutput.empty() && result.standardError.empty() &&
         !fileExists(workingDirectory + "/-Tessarwick.log"))) {
        RunResult again = runProgram(commandLine, workingDirectory);
        if (loaderFailed || again.status != result.status || !again.standardOutput.empty() ||
            !again.standardError.empty())
            std::fprintf(stderr, "note: the emulator dropped a start (%s), made again: %s\n",
                         loaderFailed ? "its loader failed" : "status 1, no output",
                         joined(commandLine).c_str());
        result = again;
    }
    return result;
}

RunResult runTool(const std::vector<std::string>& arguments, const std::string& workingDirectory) {
    std::vector<std::string> commandLine = toolCommand();
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    return toolIsEmulated() ? runEmulated(commandLine, workingDirectory)
                            : runProgram(commandLine, workingDirectory);
}

bool programAvailable(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string directories = path;
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string candidate = directories.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace tessarwick::testing
