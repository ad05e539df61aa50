#include "data/InfoIBDatabase.h"
#include "support/RowName.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using vek::TInfoIBDatabase;
using vek::TInfoMultiTierProps;

// Points VEK_INI at a file of this test (written when text is given) and restores it after.
class SettingsFile
{
public:
    void write(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }

private:
    vek::test::TemporaryFolder m_folder{"vek-settings"};
    std::string m_path = m_folder.file("VEK.ini");
    vek::test::ScopedVariable m_variable{"VEK_INI", m_path};
};

struct SettingsCase
{
    const char* name;
    const char* file; ///< nullptr: no file
    bool active;
    bool showWait;
    const char* url;
    bool useProxy;
    const char* proxyHost;
    std::int32_t proxyPort;
    const char* proxyUser;
    const char* proxyPass;
};

// A key that is absent gives false, 0 or "", and so does a number or flag that can't be read.
// Flags are read as numbers: "2" and "0x1" are true, "yes" and "true" are false. 0x1F90 and $1F90
// are both 8080, while 2147483648 is one above the 32-bit range and gives 0.
const SettingsCase kSettings[] = {
    {"MissingFile", nullptr, false, false, "", false, "", 0, "", ""},
    {"MissingSection", "[Other]\nWebServerActive=1\nURLBase=http://x\n", false, false, "", false,
     "", 0, "", ""},
    {"AllKeys",
     "[General]\nWebServerActive=1\nWebServerShowWait=1\nURLBase=http://host/vek\n"
     "ProxyEnabled=1\nProxyHost=proxy.local\nProxyPorta=3128\nProxyUsuario=jo\xE3o\n"
     "ProxySenha=s3nh@\n",
     true, true, "http://host/vek", true, "proxy.local", 3128, "jo\xE3o", "s3nh@"},
    {"ActiveYes", "[General]\nWebServerActive=yes\n", false, false, "", false, "", 0, "", ""},
    {"ActiveTrue", "[General]\nWebServerActive=true\n", false, false, "", false, "", 0, "", ""},
    {"ActiveTwo", "[General]\nWebServerActive=2\n", true, false, "", false, "", 0, "", ""},
    {"ActiveHexOne", "[General]\nWebServerActive=0x1\n", true, false, "", false, "", 0, "", ""},
    {"PortHexPrefix", "[General]\nProxyPorta=0x1F90\n", false, false, "", false, "", 8080, "", ""},
    {"PortDollarHex", "[General]\nProxyPorta=$1F90\n", false, false, "", false, "", 8080, "", ""},
    {"PortTrailingLetter", "[General]\nProxyPorta=80a\n", false, false, "", false, "", 0, "", ""},
    {"PortOutOfRange", "[General]\nProxyPorta=2147483648\n", false, false, "", false, "", 0, "",
     ""},
    {"ProxyEnabledWord", "[General]\nProxyEnabled=on\n", false, false, "", false, "", 0, "", ""},
};

class SettingsFileKeys : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(SettingsFileKeys, LoadIntoTheSettingsRecord)
{
    const SettingsCase& row = GetParam();
    // Has to exist before loadRegProps runs, or the settings would come from the file of the
    // machine running the test. For a row without text, VEK_INI names a file that doesn't exist.
    SettingsFile settings;
    if (row.file)
        settings.write(row.file);
    TInfoIBDatabase database(nullptr);
    // The definition's values: every key read replaces its field, whatever it held.
    TInfoMultiTierProps& props = *database.infoMultiTierProps();
    // None of these starting values is what a missing key yields, so a field that loadRegProps
    // skipped would show up in the checks below.
    props.setActive(true);
    props.setURL("http://definition");
    props.setProxyHost("definition-proxy");
    props.setProxyPort(1);
    props.setWebServer("module.dll");
    props.setAltWebServer("module.exe");
    props.setCompressed(true);
    database.loadRegProps();
    EXPECT_EQ(props.active(), row.active);
    EXPECT_EQ(props.showWait(), row.showWait);
    EXPECT_EQ(props.url(), row.url);
    EXPECT_EQ(props.useProxy(), row.useProxy);
    EXPECT_EQ(props.proxyHost(), row.proxyHost);
    EXPECT_EQ(props.proxyPort(), row.proxyPort);
    EXPECT_EQ(props.proxyUser(), row.proxyUser);
    EXPECT_EQ(props.proxyPass(), row.proxyPass);
    // Not in the file: they keep the definition's values.
    EXPECT_EQ(props.webServer(), "module.dll");
    EXPECT_EQ(props.altWebServer(), "module.exe");
    EXPECT_TRUE(props.compressed());
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFileKeys, ::testing::ValuesIn(kSettings),
                         vek::test::byName);

TEST(SettingsFileKeys, StayUnreadWhenUseRegPropsIsOff)
{
    SettingsFile settings;
    // File and record disagree on both fields, so reading the file in spite of the switch would
    // change what is checked.
    settings.write("[General]\nWebServerActive=0\nURLBase=http://file\n");
    TInfoIBDatabase database(nullptr);
    database.setUseRegProps(false);
    database.infoMultiTierProps()->setActive(true);
    database.infoMultiTierProps()->setURL("http://definition");
    database.loadRegProps();
    EXPECT_TRUE(database.infoMultiTierProps()->active());
    EXPECT_EQ(database.infoMultiTierProps()->url(), "http://definition");
}

TEST(SettingsFileKeys, WebModeWithoutAlwaysConnectedConnectsWithoutARequest)
{
    SettingsFile settings;
    // Port 9 on loopback answers nothing: a request would fail the connect.
    settings.write("[General]\nWebServerActive=1\nURLBase=http://127.0.0.1:9\n");
    TInfoIBDatabase database(nullptr);
    // No such database file exists, so opening it directly would fail as well; connecting succeeds
    // only if neither the file nor the server is tried.
    database.setDatabaseName("/nonexistent/base.fdb");
    database.setConnected(true);
    EXPECT_TRUE(database.connected());
    // In this mode "connected" is merely a state of the component: no database is attached behind
    // it.
    EXPECT_FALSE(database.attached());
    database.setConnected(false);
    EXPECT_FALSE(database.connected());
}

} // namespace
