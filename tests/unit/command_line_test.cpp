// Windows hands the program one command-line text; how it becomes arguments.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace tessarwick {
namespace {

// One table row: a label for failure messages, the text Windows would hand over including the
// program name, and the arguments expected after that name.
struct SplitCase {
    const char* name;
    std::string commandLine;
    std::vector<std::string> expected;
};

TEST(SplitCommandLine, FollowsTheQuotingRule) {
    const std::string long300(300, 'a');
    // Outside quotes, blanks, tabs and control characters separate arguments. A quote switches
    // grouping on or off, a "" pair is dropped inside an item but stands alone as an empty
    // argument, and backslashes are kept as they stand.
    const SplitCase cases[] = {
        {"program alone", "tessarwick.exe", {}},
        {"empty text", "", {}},
        {"only blanks", "   \t ", {}},
        {"plain arguments", "tessarwick.exe /f=clip.mpg /ar=3", {"/f=clip.mpg", "/ar=3"}},
        {"runs of blanks", "  tessarwick.exe   /f=a   /log  ", {"/f=a", "/log"}},
        {"quoted whole argument", "t.exe \"/f=my clip.mpg\" /log", {"/f=my clip.mpg", "/log"}},
        {"quoted name after /f=", "t.exe /f=\"my clip.mpg\" /log", {"/f=my clip.mpg", "/log"}},
        {"\"\" alone is one empty argument", "t.exe \"\"", {""}},
        {"\"\" between arguments", "t.exe /log \"\" /all", {"/log", "", "/all"}},
        {"\"\" inside an unquoted item is dropped", "t.exe /f=my\"\"clip.mpg", {"/f=myclip.mpg"}},
        {"\"\" does not start grouping", "t.exe /f=my\"\" clip.mpg", {"/f=my", "clip.mpg"}},
        {"\"\" inside a quoted item is dropped", "t.exe \"/f=my \"\"clip.mpg\"", {"/f=my clip.mpg"}},
        {"\"\" does not end grouping", "t.exe \"/f=a\"\" b\"", {"/f=a b"}},
        {"three quotes: a pair and a switch", "t.exe \"\"\"a b\"", {"a b"}},
        {"tab separates", "t.exe\t/f=a\t/log", {"/f=a", "/log"}},
        {"control characters separate", "t.exe\x01/f=a\x1f/log\r\n/all", {"/f=a", "/log", "/all"}},
        {"quoted tab belongs to the argument", "t.exe \"/f=a\tb\"", {"/f=a\tb"}},
        {"characters above 127 are not separators", "t.exe /f=\xe4\xa0.mpg", {"/f=\xe4\xa0.mpg"}},
        {"backslash before a quote is kept", "t.exe /f=a\\\"b c\"", {"/f=a\\b c"}},
        {"trailing backslashes are kept", "t.exe \"/f=C:\\clips\\\\\" /log", {"/f=C:\\clips\\\\", "/log"}},
        {"program path with blanks in quotes",
         "\"C:\\Program Files\\Tessarwick\\tessarwick.exe\" /f=a.mpg",
         {"/f=a.mpg"}},
        {"unclosed quote runs to the end", "t.exe \"/f=a b /log", {"/f=a b /log"}},
        {"quote in the middle switches grouping", "t.exe /f=a\" \"b /log", {"/f=a b", "/log"}},
        // The option parser cuts at 255 and must see which arguments were longer.
        {"300 characters stay whole", "t.exe " + long300 + " /log", {long300, "/log"}},
        {"a quoted argument loses only its quotes", "t.exe \"" + long300 + "\"", {long300}},
        {"a UTF-8 character past byte 255 stays whole",
         "t.exe \"/f=" + std::string(250, 'a') + "\xE6\x98\xA0\xE7\x94\xBB.mpg\" /log",
         {"/f=" + std::string(250, 'a') + "\xE6\x98\xA0\xE7\x94\xBB.mpg", "/log"}},
    };
    // Each case starts from an empty vector, so the result holds only what its text produced. The
    // text is printed in brackets so that leading and trailing blanks show.
    for (const SplitCase& c : cases) {
        std::vector<std::string> arguments;
        splitCommandLine(c.commandLine, arguments);
        EXPECT_EQ(arguments, c.expected) << c.name << ": [" << c.commandLine << "]";
    }
}

// Splitting appends instead of replacing, so earlier contents survive and the new arguments follow
// them in order.
TEST(SplitCommandLine, AppendsToWhatIsThere) {
    std::vector<std::string> arguments{"kept"};
    splitCommandLine("t.exe /log", arguments);
    EXPECT_EQ(arguments, (std::vector<std::string>{"kept", "/log"}));
}

}  // namespace
}  // namespace tessarwick
