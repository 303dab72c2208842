// What ffmpeg made or said for the real-stream tests, made once per ctest run. Under
// ctest every test is a process of its own; the suite's ctest fixture names a directory in
// TESSARWICK_REAL_STREAM_CACHE and empties it before and after the suite, and the first
// test that needs a stream or a trace makes it there for the tests after it. A test
// program started by hand, without the directory, makes them once for itself.
#pragma once

#include <functional>
#include <string>

#include "support/run_tool.h"

namespace tessarwick::testing {

// What `run` answered for `key` (a file name): kept from an earlier test of the run, or
// run now and kept.
RunResult cachedRun(const std::string& key, const std::function<RunResult()>& run);

// A directory of files that `make` writes into the directory it is given, answering ""
// or why it could not; kept under `key` (a file name) for the tests after it.
struct MadeDirectory {
    std::string path;
    std::string failure;
};
MadeDirectory cachedDirectory(const std::string& key,
                              const std::function<std::string(const std::string&)>& make);

}  // namespace tessarwick::testing
