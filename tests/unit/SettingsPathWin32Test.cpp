// The settings file on Windows: the product family's fixed path unless VEK_INI names another.

#include "platform/core/text/IniFile.h"

#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null variable asks for a run with VEK_INI unset, which is a different case from an empty
// string.
struct SettingsPathCase
{
    const char* name;
    const char* variable; // nullptr: unset
    const char* path;
};

// An empty VEK_INI counts as unset, so both rows give the fixed path. A named path comes back
// character for character.
const SettingsPathCase kSettingsPaths[] = {
    {"Unset", nullptr, "C:\\VEK\\Bin\\VEK.ini"},
    {"Empty", "", "C:\\VEK\\Bin\\VEK.ini"},
    {"Named", "D:\\config\\outro.ini", "D:\\config\\outro.ini"},
};

class SettingsPathWindows : public ::testing::TestWithParam<SettingsPathCase>
{
};

TEST_P(SettingsPathWindows, IsTheFamilysFileUnlessTheEnvironmentNamesOne)
{
    const SettingsPathCase& row = GetParam();
    // Named so that it lives through the comparison; an unnamed temporary would be destroyed
    // before settingsPath runs.
    const vek::test::ScopedVariable variable("VEK_INI", row.variable);
    EXPECT_EQ(vek::IniFile::settingsPath(), row.path);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsPathWindows, ::testing::ValuesIn(kSettingsPaths),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
