#include "run/options.h"

#include <cstddef>
#include <cstdint>

#include "platform/text_limit.h"
#include "scan/patch_fields.h"

namespace tessarwick {

namespace {

// The options that are not a field's value; each field's option is in its row of the
// field table.
enum class OtherOption {
    fileName,
    patchAll,
    writeLog,
    demux,
};

struct OptionSpec {
    std::string_view prefix;  // lower case; compared with the argument's case-folded start
    OtherOption target;
};

// No prefix, here or in the field table, is the start of another ("/f=" and "/fr=" part at
// their second character), so an argument matches at most one. "/all", "/log" and
// "/demux" are prefixes too: "/logfile" sets writeLog.
constexpr OptionSpec otherOptions[] = {
    {"/f=", OtherOption::fileName},
    {"/all", OtherOption::patchAll},
    {"/log", OtherOption::writeLog},
    {"/demux", OtherOption::demux},
};

// Only the ASCII letters A to Z are folded; every other byte stays as it is, whatever
// the locale.
char foldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithFolded(std::string_view argument, std::string_view prefix) {
    if (argument.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (foldCase(argument[i]) != prefix[i]) return false;
    }
    return true;
}

// The value of a digit character in `base`, or -1 when it is not a digit of that base.
int digitValue(char c, uint32_t base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    return (value >= 0 && static_cast<uint32_t>(value) < base) ? value : -1;
}

void storeOtherOption(PatchRequest& request, OtherOption target, std::string_view valueText) {
    switch (target) {
        case OtherOption::fileName:
            request.fileName.assign(valueText);
            break;
        case OtherOption::patchAll:
            request.patchAll = true;
            break;
        case OtherOption::writeLog:
            request.writeLog = true;
            break;
        case OtherOption::demux:
            request.demux = true;
            break;
    }
}

}  // namespace

uint32_t parseUnsigned(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;

    // One sign; negative numbers are refused.
    if (position < text.size() && text[position] == '+') {
        ++position;
    } else if (position < text.size() && text[position] == '-') {
        return 0;
    }

    // One base prefix: $, x, X or 0x/0X for hexadecimal, % for binary, & for octal.
    // A leading zero alone does not select octal.
    uint32_t base = 10;
    if (position < text.size()) {
        char c = text[position];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++position;
        } else if (c == '0' && position + 1 < text.size() &&
                   (text[position + 1] == 'x' || text[position + 1] == 'X')) {
            base = 16;
            position += 2;
        } else if (c == '%') {
            base = 2;
            ++position;
        } else if (c == '&') {
            base = 8;
            ++position;
        }
    }

    // Leading zeros, but never the text's last character: "000" still reads as 0.
    while (position + 1 < text.size() && text[position] == '0') ++position;
    if (position >= text.size()) return 0;

    // Accumulated in 64 bits and checked after every digit, so that no number wraps back
    // below the 32-bit limit.
    uint64_t value = 0;
    for (; position < text.size(); ++position) {
        int digit = digitValue(text[position], base);
        if (digit < 0) return 0;
        value = value * base + static_cast<uint64_t>(digit);
        if (value > UINT32_MAX) return 0;
    }
    return static_cast<uint32_t>(value);
}

void parseOption(PatchRequest& request, std::string_view argument) {
    const std::string_view whole = argument;
    argument = cutText(argument);
    for (const PatchField& field : patchFields) {
        if (!startsWithFolded(argument, field.option)) continue;
        std::string_view valueText = argument.substr(field.option.size());
        // The bit rate is typed in bit/s but kept in units of 100 bit/s: the argument's
        // last two characters are dropped, whatever they are.
        if (field.droppedDigits != 0) {
            valueText = valueText.size() > field.droppedDigits
                            ? valueText.substr(0, valueText.size() - field.droppedDigits)
                            : std::string_view();
        }
        // Each value keeps only the low bits that the request stores it in, without a
        // message: /hs=66256 stores 720. Flags are stored as the flag plus 1 so that 0 can
        // mean "not given"; the sum wraps in 8 bits, so /cp=255 stores 0 and counts as not
        // given.
        const uint32_t number = parseUnsigned(valueText);
        storeRequest(request, field.request, field.isFlag ? number + 1 : number);
    }
    for (const OptionSpec& option : otherOptions) {
        if (!startsWithFolded(argument, option.prefix)) continue;
        storeOtherOption(request, option.target, argument.substr(option.prefix.size()));
        if (option.target == OtherOption::fileName) request.fileNameCut = argument.size() < whole.size();
    }
}

CommandLineRequest commandLineRequest(std::span<const std::string> arguments) {
    if (arguments.empty()) return CommandLineRequest::usage;
    if (arguments.size() != 1) return CommandLineRequest::run;
    const std::string_view argument = arguments[0];
    auto is = [argument](std::string_view form) {
        return argument.size() == form.size() && startsWithFolded(argument, form);
    };
    for (std::string_view form : {"/?", "-?", "/h", "-h", "/help", "--help"})
        if (is(form)) return CommandLineRequest::usage;
    for (std::string_view form : {"--version", "/version"})
        if (is(form)) return CommandLineRequest::version;
    return CommandLineRequest::run;
}

void parseOptions(PatchRequest& request, std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) parseOption(request, argument);
}

}  // namespace tessarwick
