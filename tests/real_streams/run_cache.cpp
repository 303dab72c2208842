#include "real_streams/run_cache.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "support/test_files.h"

namespace tessarwick::testing {

namespace {

std::string cacheDirectory() {
    const char* directory = environmentText("TESSARWICK_REAL_STREAM_CACHE");
    return directory != nullptr ? directory : "";
}

// A name for this process's own copy while it is being made: another test process may be
// making the same entry at the same time, and the first to finish publishes it.
std::string makingName(const std::string& path) { return path + ".making." + std::to_string(getpid()); }

std::string serialised(const RunResult& run) {
    return std::to_string(run.status) + "\n" + std::to_string(run.standardOutput.size()) + "\n" +
           run.standardOutput + run.standardError;
}

RunResult deserialised(const std::string& text) {
    RunResult run;
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    run.status = std::stoi(text.substr(0, first));
    const std::size_t outputLength = std::stoull(text.substr(first + 1, second - first - 1));
    run.standardOutput = text.substr(second + 1, outputLength);
    run.standardError = text.substr(second + 1 + outputLength);
    return run;
}

}  // namespace

RunResult cachedRun(const std::string& key, const std::function<RunResult()>& run) {
    const std::string directory = cacheDirectory();
    if (directory.empty()) return run();
    const std::string path = directory + "/" + key;
    if (fileExists(path)) return deserialised(textOf(path));
    const RunResult result = run();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    const std::string making = makingName(path);
    writeText(making, serialised(result));
    std::filesystem::rename(making, path, error);  // a file: replaces an equal one made meanwhile
    return result;
}

MadeDirectory cachedDirectory(const std::string& key,
                              const std::function<std::string(const std::string&)>& make) {
    const std::string directory = cacheDirectory();
    if (directory.empty()) {
        // Kept for the life of the test program.
        static std::map<std::string, std::unique_ptr<TempDir>> own;
        std::unique_ptr<TempDir>& made = own[key];
        made = std::make_unique<TempDir>();
        return {made->path(), make(made->path())};
    }
    const std::string path = directory + "/" + key;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return {path, ""};
    const std::string making = makingName(path);
    std::filesystem::create_directories(making, error);
    const std::string failure = make(making);
    if (!failure.empty()) return {making, failure};
    // A directory is renamed only onto a name that is free, so a complete one made by
    // another test process meanwhile stays, and this copy goes.
    std::filesystem::rename(making, path, error);
    if (error) std::filesystem::remove_all(making, error);
    return {path, ""};
}

}  // namespace tessarwick::testing
