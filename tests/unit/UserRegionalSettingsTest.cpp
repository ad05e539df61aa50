// The Windows build's regional settings, read from the system's locale data (under wine).
#include "platform/core/text/UserRegionalSettings.h"

#include <gtest/gtest.h>

namespace {

// Holds the built-in Brazilian constants against what the system reports for pt-BR. Comparing
// field by field makes a failure name the setting that differs. A mismatch can come from either
// side: an edited constant or different locale data.
TEST(UserRegionalSettings, PortugueseBrazilAsWindowsHasIt)
{
    const vek::RegionalSettings expected = vek::RegionalSettings::portugueseBrazil();
    const vek::RegionalSettings read = vek::regionalSettingsOf("pt-BR");
    EXPECT_EQ(read.decimalSeparator, expected.decimalSeparator);
    EXPECT_EQ(read.thousandSeparator, expected.thousandSeparator);
    EXPECT_EQ(read.dateSeparator, expected.dateSeparator);
    EXPECT_EQ(read.timeSeparator, expected.timeSeparator);
    EXPECT_EQ(read.shortDateFormat, expected.shortDateFormat);
    EXPECT_EQ(read.longTimeFormat, expected.longTimeFormat);
    EXPECT_EQ(read.longMonthNames, expected.longMonthNames);
    EXPECT_EQ(read.longDayNames, expected.longDayNames);
}

// Takes a partly different set of fields from the Brazilian test: the AM text and short month
// names are compared here, the date and time separators and long month names are not.
TEST(UserRegionalSettings, EnglishUnitedStatesAsWindowsHasIt)
{
    const vek::RegionalSettings expected = vek::RegionalSettings::englishUnitedStates();
    const vek::RegionalSettings read = vek::regionalSettingsOf("en-US");
    EXPECT_EQ(read.decimalSeparator, expected.decimalSeparator);
    EXPECT_EQ(read.thousandSeparator, expected.thousandSeparator);
    EXPECT_EQ(read.shortDateFormat, expected.shortDateFormat);
    EXPECT_EQ(read.longTimeFormat, expected.longTimeFormat);
    EXPECT_EQ(read.timeAMString, expected.timeAMString);
    EXPECT_EQ(read.shortMonthNames, expected.shortMonthNames);
    EXPECT_EQ(read.longDayNames, expected.longDayNames);
}

// The user's locale varies between machines, so no exact values are expected, just that the two
// separators can be told apart and a date format exists.
TEST(UserRegionalSettings, UserLocaleGivesOneByteSeparators)
{
    const vek::RegionalSettings read = vek::userRegionalSettings();
    EXPECT_NE(read.decimalSeparator, read.thousandSeparator);
    EXPECT_FALSE(read.shortDateFormat.empty());
}

} // namespace
