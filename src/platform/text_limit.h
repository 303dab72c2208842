// Every text of the program (an argument, a file name, a piece of a report line) holds at
// most 255 bytes; a longer one is cut to its first 255, or a little before them so that the
// cut never splits a UTF-8 character.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessarwick {

inline constexpr std::size_t maxTextLength = 255;

// How many of `text`'s first bytes a text of at most 255 bytes keeps: all of a text that
// fits; otherwise 255, or fewer when byte 255 lies inside a multi-byte UTF-8 character,
// which is then dropped whole (names are UTF-8 on Linux and, as the program holds them, on
// Windows). Bytes that are not UTF-8 (a Latin-1 name on Linux) are cut at 255 as they are.
constexpr std::size_t cutLength(std::string_view text) {
    if (text.size() <= maxTextLength) return text.size();
    auto byteAt = [&text](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    auto isContinuation = [&byteAt](std::size_t index) { return (byteAt(index) & 0xC0) == 0x80; };
    if (!isContinuation(maxTextLength)) return maxTextLength;  // the cut falls between characters
    // A character takes at most 4 bytes, so its first byte is at most 3 bytes before the cut.
    for (std::size_t back = 1; back <= 3; ++back) {
        std::size_t start = maxTextLength - back;
        if (isContinuation(start)) continue;
        unsigned char lead = byteAt(start);
        std::size_t length = lead >= 0xF0 && lead <= 0xF7   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC0                 ? 2
                                                            : 1;
        if (lead >= 0xF8 || start + length <= maxTextLength || start + length > text.size())
            return maxTextLength;
        for (std::size_t index = start + 1; index < start + length; ++index)
            if (!isContinuation(index)) return maxTextLength;
        return start;
    }
    return maxTextLength;
}

// `text` cut as cutLength says.
constexpr std::string_view cutText(std::string_view text) { return text.substr(0, cutLength(text)); }

}  // namespace tessarwick
