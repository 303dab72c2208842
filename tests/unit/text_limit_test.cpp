// Where a text longer than 255 bytes is cut: never inside a UTF-8 character.
#include "platform/text_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace tessarwick {
namespace {

// One input text and the byte length it must be cut to; the expected cut text is derived from that
// same length, so one number states both results.
struct CutCase {
    const char* name;
    std::string text;
    std::size_t expectedLength;
};

TEST(CutLength, NeverSplitsAUtf8Character) {
    const std::string ju = "\xD0\x96";               // Ж, 2 bytes
    const std::string ei = "\xE6\x98\xA0";           // 映, 3 bytes
    const std::string clapper = "\xF0\x9F\x8E\xAC";  // 🎬, 4 bytes
    // Padding of `count` ASCII bytes puts a multibyte character at an exact offset: a(253) + ju
    // places Ж at zero-based bytes 253 and 254, ending inside the 255-byte limit.
    const auto a = [](std::size_t count) { return std::string(count, 'a'); };
    const CutCase cases[] = {
        {"255 bytes are kept whole", a(251) + clapper, 255},
        {"a short text is kept whole, even a broken one", a(10) + "\xE6\x98", 12},
        {"ASCII is cut at 255", a(300), 255},
        {"a character that ends at byte 254 stays", a(253) + ju + a(5), 255},
        {"a character that starts at byte 255 goes", a(255) + ju, 255},
        {"2 bytes across the cut", a(254) + ju + a(5), 254},
        {"3 bytes, cut after the first", a(254) + ei, 254},
        {"3 bytes, cut after the second", a(253) + ei + a(1), 253},
        {"4 bytes, cut after the first", a(254) + clapper, 254},
        {"4 bytes, cut after the third", a(252) + clapper, 252},
        {"CJK all the way: back to a character's start",
         [&] {
             // 100 three-byte characters make 300 bytes with a character starting at every
             // multiple of 3, and 255 is one of them, so the cut lands exactly at 255.
             std::string text;
             for (int i = 0; i < 100; ++i) text += ei;
             return text;
         }(),
         255},
        {"emoji all the way",
         [&] {
             // One ASCII byte shifts the four-byte characters to start at 1, 5, ..., 253; the one
             // at 253 would run to byte 256, so the cut moves back to 253.
             std::string text = a(1);
             for (int i = 0; i < 70; ++i) text += clapper;
             return text;
         }(),
         253},
        // Not UTF-8: a Latin-1 "é" (E9) before a "©" (A9) at the cut is cut at 255.
        {"Latin-1 bytes are cut at 255", a(254) + "\xE9\xA9" + a(3), 255},
        {"a lead byte without its continuation bytes", a(254) + "\xE6\x98" + "b", 255},
        {"continuation bytes without a lead", a(250) + std::string(10, '\x80'), 255},
        {"a byte that leads nothing (F8)", a(254) + "\xF8\x80\x80", 255},
    };
    // cutLength and cutText share one expected length, so the returned text must be exactly the
    // prefix that cutLength measures.
    for (const CutCase& c : cases) {
        EXPECT_EQ(cutLength(c.text), c.expectedLength) << c.name;
        EXPECT_EQ(cutText(c.text), c.text.substr(0, c.expectedLength)) << c.name;
    }
}

}  // namespace
}  // namespace tessarwick
