/*
 * Checks TVEKAppDataSet without opening it: how a message is cut out of an HTML answer, which
 * statements count as a select, and which settings a new object has. The first two are static
 * functions driven by tables, so they need no object. The other tests build a fresh object each,
 * so a setter called in one cannot affect another.
 */
#include "data/VEKAppDataSet.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vek::TVEKAppDataSet;

// The marker is matched byte for byte, attributes included: the row that begins with <P instead of
// <p yields no message.
const std::string kOpen = "<p align=center><strong><font face=Arial color=#990000 size=6>";
const std::string kClose = "</font></strong></p>";

struct MessageCase
{
    const char* name;
    std::string page;
    std::string message;
};

// The message runs from the first opening marker to the first closing marker after it, with
// blanks, line breaks and bytes above 127 kept. If either marker is missing the result is empty,
// just as for an empty message, so the return value alone cannot tell these apart.
const MessageCase kMessages[] = {
    {"WholePage",
     "<HTML><HEAD><TITLE>VEK.Net</TITLE></HEAD><BODY>" + kOpen + "Table unknown" + kClose +
         "</BODY></HTML>",
     "Table unknown"},
    {"KeepsBlanksAndLineBreaks", kOpen + " a\r\nb \n" + kClose, " a\r\nb \n"},
    {"EmptyMessage", kOpen + kClose, ""},
    {"FirstClosingMarkerAfterTheOpening", kOpen + "one" + kClose + "two" + kClose, "one"},
    {"ClosingMarkerBeforeTheOpeningIsSkipped", kClose + kOpen + "x" + kClose, "x"},
    {"TrailingBlanksAfterThePage", kOpen + "m" + kClose + " \r\n\t ", "m"},
    {"NoOpeningMarker", "<TITLE>VEK.Net</TITLE>" + kClose, ""},
    {"NoClosingMarker", kOpen + "cut short", ""},
    {"OpeningMarkerInOtherCase",
     "<P align=center><strong><font face=Arial color=#990000 size=6>m" + kClose, ""},
    {"EmptyAnswer", "", ""},
    {"HighBytesUnchanged", kOpen + "N\xE3o \x80" + kClose, "N\xE3o \x80"},
};

class ServerMessages : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(ServerMessages, AreCutOutBetweenTheMarkers)
{
    EXPECT_EQ(TVEKAppDataSet::extractServerMessage(GetParam().page), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerMessages, ::testing::ValuesIn(kMessages), vek::test::byName);

struct SelectCase
{
    const char* name;
    const char* text;
    bool select;
};

// Leading blanks and control characters are skipped; then the word in either case must be followed
// by a blank. A tab or line break in that place fails, and so does the bare word even with blanks
// after it.
const SelectCase kSelects[] = {
    {"Plain", "select 1 from t", true},
    {"Capitals", "SELECT * from t", true},
    {"MixedCase", "SeLeCt x", true},
    {"LeadingBlanks", "  select x", true},
    {"LeadingControls", "\x01\x1f select x", true},
    {"LineBreakTurnedBlank", "  SELECT  * from t", true},
    {"TabAfterTheWord", "select\t1", false},
    {"LineBreakAfterTheWord", "select\r\n1", false},
    {"WordAlone", "select", false},
    {"WordAloneWithTrailingBlanks", "select   ", false},
    {"Comment", "/* x */ select 1", false},
    {"Parenthesis", "(select 1)", false},
    {"With", "with a as (select 1 from t) select * from a", false},
    {"LongerWord", "selection x", false},
    {"Update", "update t set a = 1", false},
    {"Empty", "", false},
    {"AccentedCapitalIsNoLetterToLower", "s\xC9lect 1", false},
};

class SelectTest : public ::testing::TestWithParam<SelectCase>
{
};

TEST_P(SelectTest, TellsASelectStatement)
{
    EXPECT_EQ(TVEKAppDataSet::isSelectStatement(GetParam().text), GetParam().select);
}

INSTANTIATE_TEST_SUITE_P(Table, SelectTest, ::testing::ValuesIn(kSelects), vek::test::byName);

TEST(VEKAppDataSet, StartsWithTheModuleNamesAndNothingElse)
{
    TVEKAppDataSet data;
    EXPECT_EQ(data.webServer(), "ivekwebserver.dll");
    EXPECT_EQ(data.altWebServer(), "vekwebserver.exe");
    EXPECT_FALSE(data.compressed());
    EXPECT_EQ(data.url(), "");
    EXPECT_EQ(data.dataBaseName(), "");
    EXPECT_EQ(data.user(), "");
    EXPECT_EQ(data.password(), "");
    EXPECT_EQ(data.proxyHost(), "");
    EXPECT_EQ(data.proxyPort(), 0);
    EXPECT_EQ(data.proxyUser(), "");
    EXPECT_EQ(data.proxyPass(), "");
    EXPECT_FALSE(data.useProxy());
    EXPECT_FALSE(data.active());
}

// The address is the URL, a slash, the module name and "/sql". Nothing is normalised: a URL ending
// in a slash gives a double slash, and an empty URL leaves an address that starts with one.
TEST(VEKAppDataSet, RequestAddressJoinsThePartsAsTheyStand)
{
    TVEKAppDataSet data;
    data.setURL("http://host/base");
    EXPECT_EQ(data.requestAddress(), "http://host/base/ivekwebserver.dll/sql");
    data.setURL("http://host/base/");
    EXPECT_EQ(data.requestAddress(), "http://host/base//ivekwebserver.dll/sql");
    data.setWebServer("other.exe");
    data.setURL("");
    EXPECT_EQ(data.requestAddress(), "/other.exe/sql");
}

} // namespace
