// Starting tessarwick.exe under wine with an exact Windows command line.
#pragma once

#include <string>
#include <vector>

#include "support/run_tool.h"

namespace tessarwick::testing {

// The launcher (TESSARWICK_LAUNCHER) and the emulator are there: the windows preset's run.
bool windowsToolAvailable();

#define SKIP_UNLESS_WINDOWS_TOOL()                                                                    \
    do {                                                                                              \
        if (!::tessarwick::testing::windowsToolAvailable())                                           \
            GTEST_SKIP() << "runs with the windows preset only (tessarwick.exe, its launcher, wine)"; \
    } while (false)

// A Linux path as wine's drive Z: (the root directory) shows it: /tmp/a -> Z:\tmp\a.
std::string windowsPath(const std::string& path);

// Starts `program` (as the command line's first item, quoted or not as given) with the
// command-line text `arguments` after one blank (none when empty), through the launcher
// with `launcherOptions`, in `workingDirectory`.
RunResult launchTool(const std::string& program, const std::string& arguments,
                     const std::vector<std::string>& launcherOptions, const std::string& workingDirectory);

}  // namespace tessarwick::testing
