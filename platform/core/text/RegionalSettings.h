#pragma once

#include <array>
#include <string>

namespace vek {

/// The user's regional settings as the core reads them. The core never consults the process
/// locale; the Qt layer fills this value from the system locale and passes it in. Formats use
/// the platform's date-time specifiers ("dd/mm/yyyy", "hh:nn:ss"; "m" right after an hour is
/// the minute), with "/" and ":" standing for the date and time separators.
struct RegionalSettings
{
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "M/d/yyyy";
    std::string longTimeFormat = "h:mm:ss AMPM";
    std::string timeAMString = "AM";
    std::string timePMString = "PM";
    std::array<std::string, 12> shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> longMonthNames = {"January", "February", "March", "April",
                                                  "May", "June", "July", "August",
                                                  "September", "October", "November", "December"};
    std::array<std::string, 7> shortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> longDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};

    /// English (United States), as Windows sets it.
    static RegionalSettings englishUnitedStates();
    /// Portuguese (Brazil), as Windows sets it (names in Windows-1252).
    static RegionalSettings portugueseBrazil();
};

} // namespace vek
