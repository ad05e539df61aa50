// The settings file on Windows: the product family's fixed path unless VEK_INI names another.

#include "platform/core/text/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct SettingsPathCase
{
    const char* name;
    const char* variable; // nullptr: unset
    const char* path;
};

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
    const char* saved = std::getenv("VEK_INI");
    const std::string previous = saved ? saved : "";
    const SettingsPathCase& row = GetParam();
    // An empty value removes the variable from the environment.
    ::_putenv_s("VEK_INI", row.variable ? row.variable : "");
    EXPECT_EQ(vek::IniFile::settingsPath(), row.path);
    ::_putenv_s("VEK_INI", previous.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsPathWindows, ::testing::ValuesIn(kSettingsPaths),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
