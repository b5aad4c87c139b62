// The tests' main: the process-wide services come up first, as in the program's main, so that
// every report of a test reaches the log (in the re-executed death-test children too).
#include "base/Utilities.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    Utilities::Create().SetNoDialogs(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
