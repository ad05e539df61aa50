#pragma once

#include "platform/core/text/DateTime.h"

#include <string>
#include <string_view>

namespace vek {

struct RegionalSettings;

/// The date-time formatting of the platform's specifiers: c, d, dd, ddd, dddd, ddddd, dddddd,
/// m, mm, mmm, mmmm (minutes right after an hour), yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t,
/// tt, am/pm, a/p, ampm, "/" and ":" as the regional separators, quoted text copied. "c" is the
/// short date followed by a blank and the long time, the time left out at exactly midnight.
std::string formatDateTime(std::string_view format, TDateTime value,
                           const RegionalSettings& settings);

/// formatDateTime with "c".
std::string dateTimeToStr(TDateTime value, const RegionalSettings& settings);
/// The short date.
std::string dateToStr(TDateTime value, const RegionalSettings& settings);
/// The long time.
std::string timeToStr(TDateTime value, const RegionalSettings& settings);

/// Text to date-time under the settings: a date of three numbers joined by the regional date
/// separator, in the day, month and year order of the short date format, then optionally a
/// blank and a time; or a time alone. A time is hours and minutes, optionally seconds and
/// milliseconds ("14:30", "2:30:15 PM"), joined by the regional time separator, with an
/// optional AM or PM marker (the regional ones or "AM"/"PM", any case). A year of one or two
/// digits means 2000 to 2049 below 50, otherwise 1950 to 1999. Blanks around are allowed.
/// Throws EConvertError "'<text>' is not a valid date and time".
TDateTime strToDateTime(std::string_view text, const RegionalSettings& settings);
bool tryStrToDateTime(std::string_view text, const RegionalSettings& settings, TDateTime& result);

} // namespace vek
