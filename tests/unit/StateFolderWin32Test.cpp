// The state folder on Windows: under the user's local application data.
#include "platform/core/base/StateFolder.h"

#include "support/RowName.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vek::test::byName;

using vek::test::ScopedVariable;

// A null localAppData runs the row with the variable unset; an empty expected means that no folder
// is known.
struct LocalAppDataCase
{
    std::string name;
    const char* localAppData;
    std::string expected;
};

// Drive paths and UNC paths are accepted, and a separator is added just where one is lacking.
// "C:AppData" names a drive but depends on that drive's current directory, so it is refused like a
// plain relative path.
const LocalAppDataCase kCases[] = {
    {"DrivePath", "C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local\\vek\\"},
    {"WithSeparator", "C:\\Users\\ana\\AppData\\Local\\", "C:\\Users\\ana\\AppData\\Local\\vek\\"},
    {"UncPath", "\\\\server\\home\\ana", "\\\\server\\home\\ana\\vek\\"},
    {"RelativeIgnored", "AppData\\Local", ""},
    {"DriveRelativeIgnored", "C:AppData", ""},
    {"EmptyIgnored", "", ""},
    {"Unset", nullptr, ""},
};

class StateFolderWindows : public ::testing::TestWithParam<LocalAppDataCase>
{
};

TEST_P(StateFolderWindows, LiesUnderLocalAppData)
{
    // Held in a named object so that it outlives the call below.
    const ScopedVariable localAppData("LOCALAPPDATA", GetParam().localAppData);
    EXPECT_EQ(vek::userStateFolder("vek"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(StateFolder, StateFolderWindows, ::testing::ValuesIn(kCases), byName);

} // namespace
