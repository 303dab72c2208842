// Every row of the table that turns a failing call's Windows system error code into the
// run's exit status.
#include "platform/system_error_status.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tessarwick {
namespace {

// One row of the table: the system error code fed in and the exit status expected back, with
// `name` labelling a row that fails.
struct CodeCase {
    const char* name;
    uint32_t code;
    int status;
};

TEST(StatusForSystemError, MapsEveryRowOfTheTable) {
    // The rows sit on each edge of a range: 18 stays while 19 to 31 map in order onto 150 to 162
    // (19 -> 150, 25 -> 156, 31 -> 162), 32 becomes 5 while 33 stays, and 255 stays while 256,
    // 1117, 0xFFFFFFFF and even 0 all become 162.
    const CodeCase cases[] = {
        {"access denied stays", 5, 5},
        {"invalid handle stays", 6, 6},
        {"not enough memory stays", 8, 8},
        {"invalid parameter stays", 87, 87},
        {"a code below the device range stays", 18, 18},
        {"write-protected medium (first of 19-31)", 19, 150},
        {"bad unit", 20, 151},
        {"device not ready", 21, 152},
        {"seek error", 25, 156},
        {"write fault", 29, 160},
        {"read fault", 30, 161},
        {"general failure (last of 19-31)", 31, 162},
        {"sharing violation is access denied", 32, 5},
        {"lock violation just after stays", 33, 33},
        {"directory not empty is access denied", 145, 5},
        {"file exists is access denied", 183, 5},
        {"disk full is a short write", 112, 101},
        {"file name too long", 206, 3},
        {"the largest code an exit status holds stays", 255, 255},
        {"a code beyond 8 bits is the general failure", 256, 162},
        {"the device I/O error (1117) too", 1117, 162},
        {"the largest code too", 0xFFFFFFFFu, 162},
        {"no error at all is still a failure", 0, 162},
    };
    // Each row is checked on its own with EXPECT_EQ, so a wrong mapping reports its name and code
    // and the loop still checks every other row.
    for (const CodeCase& c : cases)
        EXPECT_EQ(statusForSystemError(c.code), c.status) << c.name << ": " << c.code;
}

}  // namespace
}  // namespace tessarwick
