/*
 * Checks the connection settings record and the database component that owns one: their starting
 * values, how settings are assigned, and how a value is looked up in name=value lines. Assignment
 * copies into the owned record, so the pointer from infoMultiTierProps() stays the same and later
 * changes to the source have no effect.
 */
#include "data/InfoIBClasses.h"
#include "data/InfoIBDatabase.h"

#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

namespace {

using vek::TInfoIBDatabase;
using vek::TInfoMultiTierProps;

TEST(InfoMultiTierProps, StartsInDirectModeWithTheModuleNames)
{
    const TInfoMultiTierProps props;
    EXPECT_FALSE(props.active());
    EXPECT_EQ(props.url(), "");
    EXPECT_EQ(props.webServer(), "ivekwebserver.dll");
    EXPECT_EQ(props.altWebServer(), "vekwebserver.exe");
    EXPECT_FALSE(props.compressed());
    EXPECT_EQ(props.proxyHost(), "");
    EXPECT_EQ(props.proxyPass(), "");
    EXPECT_EQ(props.proxyPort(), 0);
    EXPECT_EQ(props.proxyUser(), "");
    EXPECT_FALSE(props.useProxy());
    EXPECT_FALSE(props.showWait());
}

TEST(InfoIBDatabase, AssigningSettingsCopiesIntoTheOwnedRecord)
{
    TInfoIBDatabase database(nullptr);
    // Taken before the assignment, so the comparison below can tell a copy into this record from a
    // swap of the pointer.
    TInfoMultiTierProps* owned = database.infoMultiTierProps();
    TInfoMultiTierProps source;
    // The values set here all differ from the defaults checked in the first test, so a field that
    // the copy missed would keep its default and differ from the source.
    source.setActive(true);
    source.setURL("http://host/vek");
    source.setWebServer("other.dll");
    source.setAltWebServer("other.exe");
    source.setCompressed(true);
    source.setProxyHost("proxy");
    source.setProxyPass("secret");
    source.setProxyPort(3128);
    source.setProxyUser("user");
    source.setUseProxy(true);
    source.setShowWait(true);
    database.setInfoMultiTierProps(&source);
    EXPECT_EQ(database.infoMultiTierProps(), owned);
    EXPECT_EQ(*owned, source);
    source.setURL("changed");
    EXPECT_EQ(owned->url(), "http://host/vek");
}

TEST(InfoIBDatabase, RefusesANullSettingsRecord)
{
    TInfoIBDatabase database(nullptr);
    database.infoMultiTierProps()->setURL("kept");
    // The refusal comes before any change, so the URL set above must survive it.
    EXPECT_THROW_KIND(database.setInfoMultiTierProps(nullptr), vek::EConvertError,
                      "Cannot assign a nil to a TInfoMultiTierProps");
    EXPECT_EQ(database.infoMultiTierProps()->url(), "kept");
}

TEST(InfoIBDatabase, StartsWithTheSettingsFileOnAndNoLogin)
{
    const TInfoIBDatabase database(nullptr);
    EXPECT_TRUE(database.useRegProps());
    EXPECT_FALSE(database.alwaysConnected());
    EXPECT_FALSE(database.connected());
    EXPECT_EQ(database.sqlDialect(), 3);
}

struct ParamCase
{
    const char* name;
    std::vector<std::string> lines;
    const char* wanted;
    const char* value;
};

// Names match without regard to case, the first matching line wins, and the value is the rest of
// the line, blanks included: "password=a=b" gives "a=b". A missing name, a line without an equals
// sign and an empty value all give empty text, so the result cannot tell them apart.
const ParamCase kParams[] = {
    {"Exact", {"user_name=SYSDBA", "password=x"}, "user_name", "SYSDBA"},
    {"AnyCase", {"USER_NAME=ana"}, "user_name", "ana"},
    {"FirstEqualsSplits", {"password=a=b"}, "password", "a=b"},
    {"FirstLineWins", {"password=one", "password=two"}, "password", "one"},
    {"Missing", {"user_name=ana"}, "password", ""},
    {"NoEquals", {"password"}, "password", ""},
    {"EmptyValue", {"password="}, "password", ""},
    {"BlanksKept", {"user_name= ana "}, "user_name", " ana "},
};

class ParamValues : public ::testing::TestWithParam<ParamCase>
{
};

TEST_P(ParamValues, ReadTheTextAfterTheFirstEquals)
{
    EXPECT_EQ(vek::TIBDatabase::paramValue(GetParam().lines, GetParam().wanted), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, ParamValues, ::testing::ValuesIn(kParams), vek::test::byName);

} // namespace
