/*
 * Checks the conversions between calendar dates, times of day and serial numbers, in which the
 * whole part counts days from 1899-12-30 and the fraction is the share of the day gone by. One
 * table runs dates both ways, another holds times at or just short of midnight, and single tests
 * cover a time's round trip and rejected input. Below zero the fraction still counts forward from
 * midnight, so the tests subtract it there.
 */
#include "platform/core/text/DateTime.h"

#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct DateCase
{
    const char* name;
    int year, month, day;
    double serial;
    // Monday is 1 and Saturday 6: 1900-01-01 was a Monday.
    int dayOfWeek;
};

// 1900-03-01 shows that 1900 has no leap day: serial 2 for January 1, plus 31 and 28 days, gives
// 61.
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
    // For 1899-12-29 the value is -1.75, and the day comes from cutting toward zero to -1;
    // rounding down to -2 would give the day before.
    const vek::DateParts parts = vek::decodeDate(evening);
    EXPECT_EQ(parts.year, row.year);
    EXPECT_EQ(parts.month, row.month);
    EXPECT_EQ(parts.day, row.day);
    EXPECT_EQ(parts.dayOfWeek, row.dayOfWeek);
}

INSTANTIATE_TEST_SUITE_P(Table, DateSerials, ::testing::ValuesIn(kDates), vek::test::byName);

TEST(DateTime, TimeOfDayCountsForwardFromMidnightAlsoBeforeDayZero)
{
    const vek::TimeParts morning = vek::decodeTime(-1.25);
    EXPECT_EQ(morning.hour, 6);
    EXPECT_EQ(vek::decodeDate(-1.25).day, 29);
    // The fraction 52215.25 / 86400 has no exact binary form, so decoding must absorb a tiny error
    // to give 250 back.
    const vek::TimeParts t = vek::decodeTime(vek::encodeTime(14, 30, 15, 250));
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 15);
    EXPECT_EQ(t.millisecond, 250);
}

// A time within half a millisecond of midnight rounds to 23:59:59.999 of its own day: the day
// never moves, also on the last day the calendar has and before day 0.
struct NearMidnightCase
{
    const char* name;
    double day;     // the date's serial
    double seconds; // seconds since its midnight
    const char* shown;
};

const NearMidnightCase kNearMidnight[] = {
    {"HalfAMillisecondBeforeMidnight", 45292, 86399.9995, "2024-01-01 23:59:59.999"},
    {"ATenThousandthBeforeMidnight", 45292, 86399.9999, "2024-01-01 23:59:59.999"},
    {"JustBelowTheHalf", 45292, 86399.9984, "2024-01-01 23:59:59.998"},
    {"LastMomentOfTheCalendar", 2958465, 86399.9999, "9999-12-31 23:59:59.999"},
    {"BeforeDayZero", -1, 86399.9996, "1899-12-29 23:59:59.999"},
    {"Midnight", 45292, 0, "2024-01-01 00:00:00.000"},
};

class NearMidnight : public ::testing::TestWithParam<NearMidnightCase>
{
};

TEST_P(NearMidnight, StaysOnItsDay)
{
    const NearMidnightCase& row = GetParam();
    const double fraction = row.seconds / 86400.0;
    const double value = row.day < 0 ? row.day - fraction : row.day + fraction;
    // Date and time are decoded separately from one value. If the time alone rounded up to
    // 00:00:00.000, the joined text would jump back almost a whole day.
    const vek::DateParts date = vek::decodeDate(value);
    const vek::TimeParts time = vek::decodeTime(value);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year, date.month,
                  date.day, time.hour, time.minute, time.second, time.millisecond);
    EXPECT_STREQ(shown, row.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, NearMidnight, ::testing::ValuesIn(kNearMidnight),
                         vek::test::byName);

TEST(DateTime, InvalidPartsAreConversionFailures)
{
    EXPECT_THROW_KIND(vek::encodeDate(2023, 2, 29), vek::EConvertError,
                      "Invalid argument to date encode");
    EXPECT_THROW_KIND(vek::encodeTime(24, 0, 0, 0), vek::EConvertError,
                      "Invalid argument to time encode");
}

} // namespace
