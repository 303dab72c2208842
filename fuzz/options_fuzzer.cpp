// Arbitrary argument lists through the option parser and the echo of the given values.
//
// The input is split at 00 bytes into arguments, which reach the parser through the
// program's own argument collection. Properties:
//   - parsing and echoing never crash;
//   - arguments reach the parser whole, and a /f= argument longer than 255 characters,
//     which the parser cuts, marks the request;
//   - the same arguments always give the same request, whether parsed as a list, one by
//     one, or twice; the echo of one request is always the same text;
//   - every number is read as an independent reading of the number rules reads it;
//   - every echoed value is the stored one and within its field's width, the illegal text
//     appears exactly for values above the limit, and only then is the request refused;
//   - every echo line is at most 255 characters followed by CR LF, in the fixed order;
//   - after normalisation a legal request fits the bits of the header fields.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file.h"
#include "platform/platform.h"
#include "report/report_sink.h"
#include "run/options.h"
#include "run/parameter_echo.h"

using namespace tessarwick;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "property violated: %s %s\n", what, detail.c_str());
    std::abort();
}

void check(bool holds, const char* what, const std::string& detail = "") {
    if (!holds) fail(what, detail);
}

bool sameRequest(const PatchRequest& a, const PatchRequest& b) {
    return a.fileName == b.fileName && a.horizontalSize == b.horizontalSize &&
           a.verticalSize == b.verticalSize && a.aspectRatio == b.aspectRatio && a.frameRate == b.frameRate &&
           a.bitRate == b.bitRate && a.vbvBufferSize == b.vbvBufferSize &&
           a.constrainedParameters == b.constrainedParameters && a.profile == b.profile &&
           a.level == b.level && a.progressiveSequence == b.progressiveSequence &&
           a.chromaFormat == b.chromaFormat && a.patchAll == b.patchAll && a.writeLog == b.writeLog &&
           a.demux == b.demux;
}

// The number rules read apart from the program: blanks and tabs, one "+" (a "-" gives 0),
// one base prefix, then nothing but digits of that base, at most 2^32 - 1.
uint32_t referenceNumber(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) return 0;
    text.remove_prefix(at);
    if (!text.empty() && text[0] == '-') return 0;
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        base = 16;
        text.remove_prefix(1);
    } else if (!text.empty() && text[0] == '%') {
        base = 2;
        text.remove_prefix(1);
    } else if (!text.empty() && text[0] == '&') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit = 99;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        if (digit >= base) return 0;
        value = value * base + digit;
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<uint32_t>(value);
}

// One echo line per given value, in this order.
struct EchoExpectation {
    std::string_view option;
    uint64_t widthMaximum;  // the largest value the request's field can hold
    uint64_t limit;
    std::string_view illegalText;
    std::string_view legalText;
    bool flag;
};
constexpr EchoExpectation echoOrder[11] = {
    {"/hs=", 65535, 4095, "(illegal due to > 4095)", "", false},
    {"/vs=", 65535, 4095, " (illegal due to > 4095)", "", false},
    {"/ar=", 255, 15, " (illegal due to > 15)", "", false},
    {"/fr=", 255, 15, " (illegal due to > 15)", "", false},
    {"/br=", 4294967295u, 1048572, "00 (illegal due to > 104857200", "00", false},
    {"/vbv=", 65535, 1023, " (illegal due to > 1023)", "", false},
    {"/cp=", 255, 2, " (illegal due to > 1)", "", true},
    {"/pr=", 255, 8, " (illegal due to > 8)", "", false},
    {"/lv=", 255, 15, " (illegal due to > 15)", "", false},
    {"/ps=", 255, 2, " (illegal due to > 1)", "", true},
    {"/cs=", 255, 3, " (illegal due to > 3)", "", false},
};

std::string echoOf(const PatchRequest& request, bool& refused) {
    static fuzzing::MemoryFile reportFile("echo");
    reportFile.reset(nullptr, 0);
    ReportSink report;
    report.target = reportFile.lend();
    report.open = true;
    refused = echoAndFindIllegal(request, report);
    closeReportSink(report);
    const std::vector<uint8_t> bytes = reportFile.contents();
    return std::string(bytes.begin(), bytes.end());
}

void checkEcho(const PatchRequest& request, const std::string& echo, bool refused) {
    const uint32_t stored[11] = {
        request.horizontalSize, request.verticalSize,        request.aspectRatio,           request.frameRate,
        request.bitRate,        request.vbvBufferSize,       request.constrainedParameters, request.profile,
        request.level,          request.progressiveSequence, request.chromaFormat};
    std::string expected;
    bool anyIllegal = false;
    for (std::size_t i = 0; i < 11; ++i) {
        const EchoExpectation& rule = echoOrder[i];
        if (stored[i] == 0) continue;
        const uint64_t echoed = rule.flag ? stored[i] - 1u : stored[i];
        check(echoed <= rule.widthMaximum, "a stored value wider than its field", std::string(rule.option));
        const bool illegal = stored[i] > rule.limit;
        anyIllegal |= illegal;
        expected += "* Parameter given: ";
        expected += rule.option;
        expected += std::to_string(echoed);
        expected += illegal ? rule.illegalText : rule.legalText;
        expected += "\r\n";
    }
    if (request.patchAll) expected += "* Parameter given: /all\r\n";
    if (request.demux) expected += "* Parameter given: /demux\r\n";
    check(echo == expected, "echo text", echo + "\n--- expected ---\n" + expected);
    check(refused == anyIllegal, "refusal differs from the illegal texts");

    std::string_view rest = echo;
    while (!rest.empty()) {
        std::size_t end = rest.find("\r\n");
        check(end != std::string_view::npos && end <= 255, "echo line longer than 255 or not ended");
        rest.remove_prefix(end + 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Arguments as the system hands them over: NUL-terminated texts after the program name.
    std::vector<std::string> texts{"tessarwick"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    texts.push_back(current);
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> arguments;
    platform::collectArguments(static_cast<int>(texts.size()), argv.data(), arguments);
    check(arguments.size() == texts.size() - 1, "arguments lost or added");
    // The arguments arrive whole: the parser cuts them, so that it can tell a cut file name.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        check(arguments[i] == texts[i + 1], "an argument changed on its way in", arguments[i]);

    PatchRequest asList;
    parseOptions(asList, arguments);
    PatchRequest again;
    parseOptions(again, arguments);
    PatchRequest oneByOne;
    bool lastFileNameTooLong = false;
    for (const std::string& argument : arguments) {
        if (argument.size() >= 3 && argument[0] == '/' && (argument[1] | 0x20) == 'f' && argument[2] == '=')
            lastFileNameTooLong = argument.size() > 255;
        parseOption(oneByOne, argument);
        for (std::size_t skip = 0; skip <= 5 && skip <= argument.size(); ++skip) {
            std::string_view text = std::string_view(argument).substr(skip);
            check(parseUnsigned(text) == referenceNumber(text), "number reading", std::string(text));
        }
    }
    check(sameRequest(asList, again), "the same arguments gave two requests");
    check(sameRequest(asList, oneByOne), "parsed as a list and one by one differ");
    check(asList.fileName.size() <= 252, "file name longer than 252 characters");
    // A /f= argument longer than 255 characters marks the request, which is then refused
    // rather than run on the cut name.
    check(asList.fileNameCut == lastFileNameTooLong, "a cut file name not marked, or a whole one marked");

    bool refused = false;
    const std::string echo = echoOf(asList, refused);
    checkEcho(asList, echo, refused);
    bool refusedAgain = false;
    check(echoOf(asList, refusedAgain) == echo && refusedAgain == refused,
          "the same request echoed twice differs");

    if (!refused) {
        normaliseRequest(asList);
        check(asList.horizontalSize <= 4088 && asList.horizontalSize % 8 == 0,
              "horizontal size after normalising");
        check(asList.verticalSize <= 4088 && asList.verticalSize % 8 == 0, "vertical size after normalising");
        check(asList.bitRate <= 1048572 && asList.bitRate % 4 == 0, "bit rate after normalising");
    }
    return 0;
}
