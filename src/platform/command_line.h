// Windows hands a program its command line as one text; this splits it into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessarwick {

// Appends the arguments of `commandLine` after its first item (the program's own name),
// whole (the option parser cuts them). Characters 1 to 32 separate arguments; a double
// quote switches grouping on or off and is dropped, and while grouping is on separators
// belong to the argument; two double quotes in a row are both dropped and switch nothing.
// A backslash is an ordinary character, also before a double quote. Only ASCII bytes split
// or group, so UTF-8 text splits as its characters would.
void splitCommandLine(std::string_view commandLine, std::vector<std::string>& arguments);

}  // namespace tessarwick
