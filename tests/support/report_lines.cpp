// Report texts and lines, for tests on every platform (run_tool.cpp itself is POSIX only).
#include "support/run_tool.h"

namespace tessarwick::testing {

// Every line gets CR LF, the last one too: {"a","b"} gives "a\r\nb\r\n", and an empty list gives
// an empty text.
std::string reportText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::vector<std::string> reportLines(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final CR LF adds no empty last line, a last piece without CR LF is still kept, and an
    // empty report gives no lines.
    while (start < report.size()) {
        std::size_t end = report.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(report.substr(start));
            break;
        }
        lines.push_back(report.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string reportBeforeLine(const std::string& report, const std::string& linePrefix, int occurrence) {
    std::size_t start = 0;
    while (start < report.size()) {
        // The prefix is compared only at line starts. Each match counts occurrence down, so with
        // occurrence 2 the second matching line ends the text.
        if (report.compare(start, linePrefix.size(), linePrefix) == 0 && --occurrence == 0)
            return report.substr(0, start);
        std::size_t end = report.find("\r\n", start);
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return report;
}

}  // namespace tessarwick::testing
