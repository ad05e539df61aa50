/*
 * Builds a RegionalSettings value by asking Windows for one locale item at a time. The settings
 * start with their defaults, and a reader overwrites a field only when its query succeeds, so a
 * partly known or unknown locale still gives a complete result. Both public functions differ only
 * in the locale name they hand to the common routine.
 */
#include "platform/core/text/UserRegionalSettings.h"

#include <windows.h>

namespace vek {
namespace {

// One locale value as Windows-1252 text; false when the system has none.
bool localeText(const wchar_t* locale, LCTYPE type, std::string& out)
{
    wchar_t buffer[128];
    const int length = ::GetLocaleInfoEx(locale, type, buffer, 128);
    // The returned length counts the closing NUL: 0 is a failure and 1 an empty text. Both leave
    // out untouched.
    if (length <= 1)
        return false;
    const int size = length - 1;
    // The first call only measures. As size excludes the NUL, the string gets none either.
    const int bytes = ::WideCharToMultiByte(1252, 0, buffer, size, nullptr, 0, nullptr, nullptr);
    out.assign(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(1252, 0, buffer, size, out.data(), bytes, nullptr, nullptr);
    return true;
}

void readChar(const wchar_t* locale, LCTYPE type, char& out)
{
    std::string text;
    // The core keeps separators as one byte; a longer one keeps the default.
    if (localeText(locale, type, text) && text.size() == 1)
        out = text[0];
}

void readText(const wchar_t* locale, LCTYPE type, std::string& out)
{
    std::string text;
    if (localeText(locale, type, text))
        out = text;
}

// Windows writes the AM/PM marker "tt" (or "t"); the platform's formats call it "AMPM".
std::string withAmPmMarker(const std::string& format)
{
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != 't') {
            out.push_back(format[i]);
            continue;
        }
        out += "AMPM";
        // Skips the second letter of a pair, so "h:mm tt" gives one marker: "h:mm AMPM".
        if (i + 1 < format.size() && format[i + 1] == 't')
            ++i;
    }
    return out;
}

RegionalSettings settingsOf(const wchar_t* locale)
{
    RegionalSettings settings;
    readChar(locale, LOCALE_SDECIMAL, settings.decimalSeparator);
    readChar(locale, LOCALE_STHOUSAND, settings.thousandSeparator);
    readChar(locale, LOCALE_SDATE, settings.dateSeparator);
    readChar(locale, LOCALE_STIME, settings.timeSeparator);
    readText(locale, LOCALE_SSHORTDATE, settings.shortDateFormat);
    readText(locale, LOCALE_STIMEFORMAT, settings.longTimeFormat);
    // Harmless when the query failed: the default format has no lowercase "t" and passes through
    // unchanged.
    settings.longTimeFormat = withAmPmMarker(settings.longTimeFormat);
    readText(locale, LOCALE_S1159, settings.timeAMString);
    readText(locale, LOCALE_S2359, settings.timePMString);
    for (int month = 0; month < 12; ++month) {
        // The month constants are consecutive, so adding 0 to 11 reaches January to December.
        readText(locale, static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + month),
                 settings.shortMonthNames[static_cast<std::size_t>(month)]);
        readText(locale, static_cast<LCTYPE>(LOCALE_SMONTHNAME1 + month),
                 settings.longMonthNames[static_cast<std::size_t>(month)]);
    }
    // Windows counts the days from Monday (LOCALE_SDAYNAME1); the settings from Sunday.
    for (int day = 0; day < 7; ++day) {
        // Sunday (0) becomes 6, the seventh Windows name; Monday (1) becomes 0, the first.
        const int fromMonday = (day + 6) % 7;
        readText(locale, static_cast<LCTYPE>(LOCALE_SABBREVDAYNAME1 + fromMonday),
                 settings.shortDayNames[static_cast<std::size_t>(day)]);
        readText(locale, static_cast<LCTYPE>(LOCALE_SDAYNAME1 + fromMonday),
                 settings.longDayNames[static_cast<std::size_t>(day)]);
    }
    return settings;
}

} // namespace

RegionalSettings userRegionalSettings()
{
    return settingsOf(LOCALE_NAME_USER_DEFAULT);
}

RegionalSettings regionalSettingsOf(const std::string& localeName)
{
    // Widens byte by byte without decoding, which suits ASCII names such as "pt-BR".
    const std::wstring wide(localeName.begin(), localeName.end());
    return settingsOf(wide.c_str());
}

} // namespace vek
