// main() of the fault and soak programs: a mount namespace of the process's own (for the small
// file systems of the log folder cases; refused without root, those cases then skip), the Qt
// application the screen needs (offscreen), and the run's temporary folder.

#include "support/SmallTmpfs.h"
#include "support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>

int main(int argc, char** argv)
{
    // Before any thread starts: the kernel refuses a new mount namespace to a threaded process.
    std::string why;
    vek::test::enterPrivateMountNamespace(why);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vek::test::installTempDirEnvironment();
    return RUN_ALL_TESTS();
}
