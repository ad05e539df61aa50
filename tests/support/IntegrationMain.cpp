/*
 * Installs the temporary-directory environment, then runs all the GoogleTest tests.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    vek::test::installTempDirEnvironment();
    return RUN_ALL_TESTS();
}
