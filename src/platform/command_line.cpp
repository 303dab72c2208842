#include "platform/command_line.h"

namespace tessarwick {

namespace {

bool isSeparator(char character) {
    auto code = static_cast<unsigned char>(character);
    return code >= 1 && code <= 32;
}

}  // namespace

void splitCommandLine(std::string_view commandLine, std::vector<std::string>& arguments) {
    std::size_t position = 0;
    bool programName = true;
    std::string item;
    while (true) {
        while (position < commandLine.size() && isSeparator(commandLine[position])) ++position;
        if (position >= commandLine.size()) return;
        // An item begins at anything but a separator, a double quote included, so "" alone
        // is an item of its own: an empty argument.
        item.clear();
        bool grouping = false;
        while (position < commandLine.size()) {
            char character = commandLine[position];
            if (character == '"') {
                bool pair = position + 1 < commandLine.size() && commandLine[position + 1] == '"';
                if (pair) {
                    position += 2;
                } else {
                    grouping = !grouping;
                    ++position;
                }
                continue;
            }
            if (!grouping && isSeparator(character)) break;
            item.push_back(character);
            ++position;
        }
        if (!programName) arguments.push_back(item);
        programName = false;
    }
}

}  // namespace tessarwick
