/*
 * Checks dates and times held as a double: whole days counted from 30 December 1899, with the time
 * of day as the fraction. A table drives encoding and decoding on both sides of day zero; two
 * single tests cover times and refused parts.
 */
#include "platform/core/text/DateTime.h"

#include "support/ExpectThrowKind.h"

#include <gtest/gtest.h>

namespace {

struct DateCase
{
    const char* name;
    int year, month, day;
    double serial;
    int dayOfWeek;
};

// 1900 is no leap year: 1 January is 2, and 31 + 28 days later 1 March is 61. The last column
// counts weekdays from Sunday as 0.
const DateCase kDates[] = {
    {"DayZero", 1899, 12, 30, 0, 6},
    {"DayMinusOne", 1899, 12, 29, -1, 5},
    {"FirstOf1900", 1900, 1, 1, 2, 1},
    {"LeapDay1900IsNone", 1900, 3, 1, 61, 4},
    {"March2024", 2024, 3, 15, 45366, 5},
    {"LeapDay2000", 2000, 2, 29, 36585, 2},
    {"Year1", 1, 1, 1, -693593, 1},
    {"Year9999", 9999, 12, 31, 2958465, 5},
};

class DateSerials : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(DateSerials, EncodeAndDecode)
{
    const DateCase& row = GetParam();
    EXPECT_EQ(vek::encodeDate(row.year, row.month, row.day), row.serial);
    // Before day 0 a time of day makes the serial more negative.
    const double evening = row.serial < 0 ? row.serial - 0.75 : row.serial + 0.75;
    // For serial -1 this decodes -1.75, which must still be the 29th: the day is cut toward zero,
    // where rounding down would give -2, the 28th.
    const vek::DateParts parts = vek::decodeDate(evening);
    EXPECT_EQ(parts.year, row.year);
    EXPECT_EQ(parts.month, row.month);
    EXPECT_EQ(parts.day, row.day);
    EXPECT_EQ(parts.dayOfWeek, row.dayOfWeek);
}

INSTANTIATE_TEST_SUITE_P(Table, DateSerials, ::testing::ValuesIn(kDates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DateTime, TimeOfDayCountsForwardFromMidnightAlsoBeforeDayZero)
{
    // -1 is the day; the 0.25 beside it is a quarter of 24 hours, so 6 o'clock.
    const vek::TimeParts morning = vek::decodeTime(-1.25);
    EXPECT_EQ(morning.hour, 6);
    EXPECT_EQ(vek::decodeDate(-1.25).day, 29);
    const vek::TimeParts t = vek::decodeTime(vek::encodeTime(14, 30, 15, 250));
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 15);
    EXPECT_EQ(t.millisecond, 250);
}

TEST(DateTime, InvalidPartsAreConversionFailures)
{
    EXPECT_THROW_KIND(vek::encodeDate(2023, 2, 29), vek::EConvertError,
                      "Invalid argument to date encode");
    EXPECT_THROW_KIND(vek::encodeTime(24, 0, 0, 0), vek::EConvertError,
                      "Invalid argument to time encode");
}

} // namespace
