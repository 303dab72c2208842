// A file name as the system calls take it: NUL-terminated, in a fixed buffer, since names
// are at most 255 characters and nothing is allocated for them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/text_limit.h"

namespace tessarwick::platform {

struct PathText {
    char characters[maxTextLength + 1];
    explicit PathText(std::string_view name) {
        std::size_t length = name.size() < sizeof characters - 1 ? name.size() : sizeof characters - 1;
        std::memcpy(characters, name.data(), length);
        characters[length] = '\0';
    }
};

}  // namespace tessarwick::platform
