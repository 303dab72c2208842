// The command line's options: slash options such as /hs=720 or /all, read into the
// PatchRequest. Nothing here writes anything; a malformed or unknown argument simply
// counts as not given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scan/patch_request.h"

namespace tessarwick {

// Reads a value text as an unsigned 32-bit number in base 10, or in base 16 ("$", "x",
// "X", "0x"), 2 ("%") or 8 ("&"); anything malformed or too large gives 0.
uint32_t parseUnsigned(std::string_view text);

// Applies one command-line argument to the request; an argument that names no option
// is ignored.
void parseOption(PatchRequest& request, std::string_view argument);

// What a command line asks for before any run is made of it.
enum class CommandLineRequest {
    run,
    usage,    // no argument, or a help form alone: /? -? /h -h /help --help
    version,  // --version or /version alone
};

// Letter case does not matter, as in the options; with more than one argument, or any
// other one, the command line is a run as always (an unknown argument is ignored there).
CommandLineRequest commandLineRequest(std::span<const std::string> arguments);

// Applies every argument in command-line order; a later one overwrites an earlier one.
void parseOptions(PatchRequest& request, std::span<const std::string> arguments);

}  // namespace tessarwick
