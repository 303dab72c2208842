// Runs the real tessarwick binary (or any program) and captures what it did.
#pragma once

#include <string>
#include <vector>

namespace tessarwick::testing {

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// The tool under test is the Linux build's binary, unless the environment names another:
// TESSARWICK_TOOL its path (tessarwick.exe) and TESSARWICK_EMULATOR the program that runs
// it (wine). POSIX-only cases skip themselves when the tool is emulated.
bool toolIsEmulated();
// The tool under test is tessarwick.exe (under wine), not a POSIX program (natively or under
// qemu).
bool toolIsWindows();
std::string toolPath();
// The command that starts the tool: the emulator, if any, then the tool's path.
std::vector<std::string> toolCommand();
// Environment text `name`, or null when it is unset or empty.
const char* environmentText(const char* name);

// Runs the tool with `arguments` in `workingDirectory`; standard input is /dev/null.
RunResult runTool(const std::vector<std::string>& arguments, const std::string& workingDirectory);

// Runs any program found on PATH (or by path), the same way.
RunResult runProgram(const std::vector<std::string>& commandLine, const std::string& workingDirectory);

// Runs `commandLine`, which starts with the emulator (wine), the same way; a start that the
// emulator dropped is made once more (see run_tool.cpp). Every start under the emulator
// goes through here.
RunResult runEmulated(const std::vector<std::string>& commandLine, const std::string& workingDirectory);

// Runs a program as runProgram does, but with standard error on a pseudo-terminal, as in
// a terminal window: a program that asks isatty(2) (or, under wine, GetConsoleMode) sees a
// console. What it wrote there comes back byte for byte in standardError.
RunResult runProgramWithErrorAtTerminal(const std::vector<std::string>& commandLine,
                                        const std::string& workingDirectory);

// Whether `program` can be found on PATH.
bool programAvailable(const std::string& program);

// The report text with CR LF line endings joined from `lines`.
std::string reportText(const std::vector<std::string>& lines);

// Lines of a CR LF report, without their line ends.
std::vector<std::string> reportLines(const std::string& report);

// The lines of `report` before the `occurrence`th line (from 1) that begins with
// `linePrefix`; the whole report when there is no such line.
std::string reportBeforeLine(const std::string& report, const std::string& linePrefix, int occurrence = 1);

}  // namespace tessarwick::testing
