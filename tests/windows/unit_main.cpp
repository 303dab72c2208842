// The unit tests' entry on Windows: the process is set up as the tool's own start-up does,
// so the 80-bit arithmetic under test runs at the precision the tool runs at.
#include <gtest/gtest.h>

#include "report/extended_precision.h"

int main(int argc, char** argv) {
    tessarwick::useFullExtendedPrecision();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
