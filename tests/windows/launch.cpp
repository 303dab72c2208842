/*
 * Starts the tool under the emulator through the launcher, handing over the whole command line as
 * hexadecimal so nothing on the way requotes it, and maps Linux paths onto wine's Z: drive.
 */
#include "windows/launch.h"

namespace tessarwick::testing {

bool windowsToolAvailable() { return toolIsEmulated() && environmentText("TESSARWICK_LAUNCHER") != nullptr; }

std::string windowsPath(const std::string& path) {
    std::string converted = "Z:" + path;
    for (char& character : converted)
        if (character == '/') character = '\\';
    return converted;
}

RunResult launchTool(const std::string& program, const std::string& arguments,
                     const std::vector<std::string>& launcherOptions, const std::string& workingDirectory) {
    std::string commandLine = program;
    if (!arguments.empty()) commandLine += " " + arguments;
    // Each byte becomes two uppercase digits, high nibble first: a blank (0x20) becomes "20", so
    // "a b" is sent as "612062".
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char character : commandLine) {
        hex.push_back(digits[character >> 4]);
        hex.push_back(digits[character & 0xF]);
    }
    std::vector<std::string> launch{environmentText("TESSARWICK_EMULATOR"),
                                    environmentText("TESSARWICK_LAUNCHER")};
    launch.insert(launch.end(), launcherOptions.begin(), launcherOptions.end());
    launch.push_back(hex);
    return runEmulated(launch, workingDirectory);
}

}  // namespace tessarwick::testing
