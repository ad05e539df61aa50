/*
 * Checks the name each exception class reports through a base pointer, that a database client
 * failure can be caught as a database failure, and how formatMessage fills %s marks from its
 * arguments.
 */
#include "platform/core/base/Exception.h"

#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

namespace {

struct KindCase
{
    const char* name;
    const vek::Exception* failure;
    const char* kind;
};

// The table below keeps the addresses of these objects, so they live at namespace scope and are
// defined ahead of it.
const vek::Exception kBase("a");
const vek::EConvertError kConvert("a");
const vek::EDatabaseError kDatabase("a");
const vek::EIBError kClient("a", 335544344, "08001");
const vek::EHttpError kHttp("a", 7);
const vek::EZlibError kZlib("a", -3);
const vek::EAbort kAbort;

const KindCase kKinds[] = {
    {"Base", &kBase, "Exception"},
    {"Convert", &kConvert, "EConvertError"},
    {"Database", &kDatabase, "EDatabaseError"},
    {"DatabaseClient", &kClient, "EIBError"},
    {"Http", &kHttp, "EHttpError"},
    {"Zlib", &kZlib, "EZlibError"},
    {"Abort", &kAbort, "EAbort"},
};

class ExceptionKinds : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(ExceptionKinds, KeepTheirStableName)
{
    EXPECT_STREQ(GetParam().failure->className(), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, ExceptionKinds, ::testing::ValuesIn(kKinds), vek::test::byName);

TEST(Exception, DatabaseClientFailureIsADatabaseFailure)
{
    EXPECT_THROW_KIND(throw vek::EIBError("lock conflict", 335544345), vek::EIBError,
                      "lock conflict");
    EXPECT_THROW(throw vek::EIBError("x", 1), vek::EDatabaseError);
}

TEST(FormatMessage, ReplacesMarksInOrder)
{
    EXPECT_EQ(vek::formatMessage("Cannot assign a %s to a %s", {"TA", "TB"}),
              "Cannot assign a TA to a TB");
    // One argument for two marks: the first becomes x and the second stays in the text, without an
    // error.
    EXPECT_EQ(vek::formatMessage("'%s' %s", {"x"}), "'x' %s");
    EXPECT_EQ(vek::formatMessage("100%", {"x"}), "100%");
    // Inserted text is not scanned again, so an argument of %s comes out unchanged.
    EXPECT_EQ(vek::formatMessage("%s", {"%s"}), "%s");
}

} // namespace
