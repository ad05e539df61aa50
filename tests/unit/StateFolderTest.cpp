/*
 * Checks which directory userStateFolder picks from XDG_STATE_HOME and HOME, one table row per
 * combination. Both variables are put in place before the call, because the result depends on the
 * pair.
 */
#include "platform/core/base/StateFolder.h"

#include "support/RowName.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using vek::test::byName;

using vek::test::ScopedVariable;

struct StateFolderCase
{
    std::string name;
    const char* stateHome;
    const char* home;
    std::string expected;
};

// An absolute XDG_STATE_HOME wins over HOME, while a relative or empty one falls back to
// .local/state under HOME. With neither set the result is empty. "/var/state" and "/var/state/"
// give the same folder, with no doubled slash.
const StateFolderCase kCases[] = {
    {"FromStateHome", "/var/state", "/home/ana", "/var/state/vek/"},
    {"StateHomeWithSlash", "/var/state/", "/home/ana", "/var/state/vek/"},
    {"RelativeStateHomeIgnored", "state", "/home/ana", "/home/ana/.local/state/vek/"},
    {"EmptyStateHomeIgnored", "", "/home/ana", "/home/ana/.local/state/vek/"},
    {"HomeOnly", nullptr, "/home/ana", "/home/ana/.local/state/vek/"},
    {"NeitherKnown", nullptr, nullptr, ""},
};

class StateFolder : public ::testing::TestWithParam<StateFolderCase>
{
};

TEST_P(StateFolder, FollowsTheBaseDirectoryConvention)
{
    const ScopedVariable stateHome("XDG_STATE_HOME", GetParam().stateHome);
    const ScopedVariable home("HOME", GetParam().home);
    EXPECT_EQ(vek::userStateFolder("vek"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(StateFolder, StateFolder, ::testing::ValuesIn(kCases), byName);

} // namespace
