#pragma once

#include "platform/core/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

struct RegionalSettings;

/// Decimal digits with an optional leading sign, within the 32-bit range. Anything else, empty
/// text included, throws EConvertError "'<text>' is not a valid integer value".
std::int32_t strToInt(std::string_view text);
bool tryStrToInt(std::string_view text, std::int32_t& result);

/// Text of a whole number, "-" for negative values.
std::string intToStr(std::int64_t value);

/// The number formatting of the platform. The pattern has up to three sections separated by
/// ";" (positive, negative, zero). In a section "0" is a digit always shown, "#" a digit shown
/// when significant, "." the place of the decimal separator, "," anywhere among the placeholders
/// turns on thousands grouping, and text in quotes is copied. The value is rounded half away
/// from zero on its 15 significant digits; a value that rounds to zero carries no sign. The
/// separators written are those of the settings. An empty pattern gives floatToStr.
std::string formatFloat(std::string_view pattern, double value, const RegionalSettings& settings);

/// The general number text: up to 15 significant digits, no trailing zeros, scientific
/// notation ("1.5E20", "1E-5") below 1E-4 and from 1E15 on.
std::string floatToStr(double value, const RegionalSettings& settings);

/// Text to floating point: optional sign, digits with the regional decimal separator, optional
/// exponent; blanks around are allowed. Throws EConvertError "'<text>' is not a valid floating
/// point value".
double strToFloat(std::string_view text, const RegionalSettings& settings);
bool tryStrToFloat(std::string_view text, const RegionalSettings& settings, double& result);
/// The same reading into the extended precision of long double.
bool tryStrToFloat(std::string_view text, const RegionalSettings& settings, long double& result);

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
