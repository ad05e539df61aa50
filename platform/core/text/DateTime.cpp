#include "platform/core/text/DateTime.h"

#include "platform/core/base/Exception.h"

#include <cmath>
#include <cstdint>

namespace vek {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
// Days from 1 January of year 1 (day 1) to 30 December 1899.
constexpr std::int64_t kDay0Offset = 693'594;

std::int64_t daysFromYearOne(int year, int month, int day)
{
    // The full years before this one add 365 days each plus their leap days. For 30 December 1899
    // that is 693230 + 364 = 693594, which is kDay0Offset.
    std::int64_t days = day;
    for (int m = 1; m < month; ++m)
        days += daysInMonth(year, m);
    const std::int64_t y = year - 1;
    return days + y * 365 + y / 4 - y / 100 + y / 400;
}

// Whole milliseconds since day 0 at midnight, counting the fraction forward from midnight.
std::int64_t toTimeStamp(TDateTime value)
{
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    auto milliseconds = static_cast<std::int64_t>(std::llround(fraction * kMillisecondsPerDay));
    // Rounded to the millisecond, a time of day stays on its own day (23:59:59.999 at most), as
    // the data packets keep it.
    if (milliseconds >= kMillisecondsPerDay)
        milliseconds = kMillisecondsPerDay - 1;
    return static_cast<std::int64_t>(whole) * kMillisecondsPerDay + milliseconds;
}

} // namespace

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    // The month must be 1 to 12; tryEncodeDate tests it before calling here.
    return kDays[month - 1];
}

bool tryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > daysInMonth(year, month))
        return false;
    result = static_cast<double>(daysFromYearOne(year, month, day) - kDay0Offset);
    return true;
}

TDateTime encodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!tryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

TDateTime encodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || millisecond < 0 || millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    // The largest accepted time gives 86399999, so the result stays below 1.
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / kMillisecondsPerDay;
}

DateParts decodeDate(TDateTime value)
{
    std::int64_t stamp = toTimeStamp(value);
    // Division truncates toward zero, so a negative remainder needs one day less: -64800000 gives
    // 0, corrected to -1.
    std::int64_t dayNumber = stamp / kMillisecondsPerDay;
    if (stamp % kMillisecondsPerDay < 0)
        --dayNumber;
    std::int64_t days = dayNumber + kDay0Offset; // day 1 is 1 January of year 1
    DateParts parts;
    // Values before year 1 give all zeros, which is no valid date.
    if (days <= 0) {
        parts = DateParts{0, 0, 0, 0};
        return parts;
    }
    parts.dayOfWeek = static_cast<int>(days % 7); // 1 January of year 1 was a Monday
    std::int64_t d = days - 1;
    const std::int64_t n400 = d / 146'097;
    d %= 146'097;
    // The last day of a 400-year cycle, such as 31 December 2000, has d = 146096 and would give a
    // fifth century; it belongs to the fourth.
    std::int64_t n100 = d / 36'524;
    if (n100 == 4)
        n100 = 3;
    d -= n100 * 36'524;
    const std::int64_t n4 = d / 1'461;
    d %= 1'461;
    // Likewise day 1460 of a four-year cycle is 31 December of its leap year, not the start of a
    // fifth year.
    std::int64_t n1 = d / 365;
    if (n1 == 4)
        n1 = 3;
    d -= n1 * 365;
    parts.year = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    parts.month = 1;
    while (d >= daysInMonth(parts.year, parts.month)) {
        d -= daysInMonth(parts.year, parts.month);
        ++parts.month;
    }
    parts.day = static_cast<int>(d + 1);
    return parts;
}

TimeParts decodeTime(TDateTime value)
{
    std::int64_t ms = toTimeStamp(value) % kMillisecondsPerDay;
    if (ms < 0)
        ms += kMillisecondsPerDay;
    TimeParts parts;
    parts.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    parts.second = static_cast<int>(ms % 60);
    ms /= 60;
    parts.minute = static_cast<int>(ms % 60);
    parts.hour = static_cast<int>(ms / 60);
    return parts;
}

} // namespace vek
