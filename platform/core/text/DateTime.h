#pragma once

namespace vek {

/// The platform's date-time: days since 30 December 1899 (day 0) in the whole part, the time of
/// day as a fraction of 24 hours. For days before day 0 the fraction still counts forward from
/// midnight (-1.25 is 29 December 1899, 06:00).
using TDateTime = double;

struct DateParts
{
    int year = 1899;
    int month = 12;
    int day = 30;
    int dayOfWeek = 6; ///< 0 Sunday to 6 Saturday
};

struct TimeParts
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

/// Throws EConvertError for a date that does not exist.
TDateTime encodeDate(int year, int month, int day);
/// Throws EConvertError for hours over 23, minutes or seconds over 59, milliseconds over 999.
TDateTime encodeTime(int hour, int minute, int second, int millisecond);
bool tryEncodeDate(int year, int month, int day, TDateTime& result);
DateParts decodeDate(TDateTime value);
/// Rounded to the nearest millisecond, 23:59:59.999 at most: decodeDate of the same value gives
/// its own day, never the next.
TimeParts decodeTime(TDateTime value);
bool isLeapYear(int year);
int daysInMonth(int year, int month);

} // namespace vek
