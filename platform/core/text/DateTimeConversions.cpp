/*
 * Turns date-times into text by a format string and reads them back from text, both under regional
 * settings. Formatting decodes the value once, then walks the format specifier by specifier,
 * calling itself for specifiers that stand for a whole regional format. Parsing moves one shared
 * position through the trimmed text, first as a date, then as a time, and succeeds when nothing is
 * left over.
 */
#include "platform/core/text/DateTimeConversions.h"

#include "platform/core/base/Exception.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/RegionalSettings.h"

#include <string>
#include <vector>

namespace vek {
namespace {

// The width is a minimum: 7 at width 2 gives "07", while a longer number is kept whole.
std::string padded(int value, int width)
{
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

// Holds the decoded parts of one value while its format is written. The settings are kept by
// reference and must outlive the writer.
class DateTimeWriter
{
public:
    DateTimeWriter(TDateTime value, const RegionalSettings& settings)
        : m_date(decodeDate(value)), m_time(decodeTime(value)), m_settings(settings)
    {
    }

    void write(std::string_view format, std::string& out, int depth)
    {
        // Regional formats may themselves contain c, t or ddddd, which could nest without end. The
        // caller's format is depth 0, and anything nested deeper than two levels writes nothing.
        if (depth > 2)
            return;
        char lastToken = ' ';
        std::size_t i = 0;
        while (i < format.size()) {
            const char raw = format[i];
            char token = asciiUpper(raw);
            if (token >= 'A' && token <= 'Z') {
                // Separators leave lastToken alone, so in "hh:mm" the m still follows an H and
                // means minutes. The token is then remembered as N, so a later m means the month
                // again.
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            const std::size_t run = runLength(format, i);
            switch (token) {
            case '"':
            case '\'': {
                // The closing quote must be the same character as the opening one, so the other
                // kind can stand inside. Without a closing quote the rest of the format is copied.
                const std::size_t end = format.find(raw, i + 1);
                const std::size_t stop = end == std::string_view::npos ? format.size() : end;
                out.append(format.substr(i + 1, stop - i - 1));
                i = stop == format.size() ? stop : stop + 1;
                continue;
            }
            case 'C':
                write(m_settings.shortDateFormat, out, depth + 1);
                // The test uses the rounded milliseconds, so a time within half a millisecond of
                // midnight is left out too.
                if (m_time.hour || m_time.minute || m_time.second || m_time.millisecond) {
                    out.push_back(' ');
                    write(m_settings.longTimeFormat, out, depth + 1);
                }
                i += 1;
                continue;
            case 'D':
                // Runs longer than six are split: eight d's are handled as six and then two.
                writeDay(std::min<std::size_t>(run, 6), out, depth);
                i += std::min<std::size_t>(run, 6);
                continue;
            case 'M': {
                // A fifth m starts a new specifier. Month names are indexed from 0, the month from
                // 1.
                const std::size_t count = std::min<std::size_t>(run, 4);
                if (count == 1)
                    out += std::to_string(m_date.month);
                else if (count == 2)
                    out += padded(m_date.month, 2);
                else if (count == 3)
                    out += m_settings.shortMonthNames[static_cast<std::size_t>(m_date.month - 1)];
                else
                    out += m_settings.longMonthNames[static_cast<std::size_t>(m_date.month - 1)];
                i += count;
                continue;
            }
            case 'Y':
                // The whole run is consumed whatever its length. The year 2005 gives "05" for one
                // or two letters and "2005" for three or more.
                if (run <= 2)
                    out += padded(m_date.year % 100, 2);
                else
                    out += padded(m_date.year, 4);
                i += run;
                continue;
            case 'H': {
                const std::size_t count = std::min<std::size_t>(run, 2);
                int hour = m_time.hour;
                // A marker further on in the format switches this hour to the 12-hour clock: 0
                // becomes 12 and 13 becomes 1.
                if (hasAmPm(format, i + count)) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                out += count == 1 ? std::to_string(hour) : padded(hour, 2);
                i += count;
                continue;
            }
            case 'N': {
                const std::size_t count = std::min<std::size_t>(run, 2);
                out += count == 1 ? std::to_string(m_time.minute) : padded(m_time.minute, 2);
                i += count;
                continue;
            }
            case 'S': {
                const std::size_t count = std::min<std::size_t>(run, 2);
                out += count == 1 ? std::to_string(m_time.second) : padded(m_time.second, 2);
                i += count;
                continue;
            }
            case 'Z': {
                const std::size_t count = std::min<std::size_t>(run, 3);
                // Seven milliseconds give "7" for z or zz and "007" for zzz.
                out += count < 3 ? std::to_string(m_time.millisecond)
                                 : padded(m_time.millisecond, 3);
                i += count;
                continue;
            }
            case 'T': {
                const std::size_t count = std::min<std::size_t>(run, 2);
                // The shortened format is a temporary string that lives until this call returns,
                // so the view passed to write stays valid throughout.
                write(count == 1 ? shortTimeFormat() : m_settings.longTimeFormat, out, depth + 1);
                i += count;
                continue;
            }
            case 'A':
                // At least one character is reported as consumed, even for a plain letter a, so
                // the loop keeps advancing.
                i += writeAmPm(format, i, out);
                continue;
            case '/':
                out.push_back(m_settings.dateSeparator);
                ++i;
                continue;
            case ':':
                out.push_back(m_settings.timeSeparator);
                ++i;
                continue;
            default:
                // The character is copied in its own case, not as the upper-case token.
                out.push_back(raw);
                ++i;
                continue;
            }
        }
    }

private:
    // Counts equal letters regardless of case, so "Dd" is a run of two. The position must lie
    // inside the format.
    static std::size_t runLength(std::string_view format, std::size_t at)
    {
        std::size_t end = at + 1;
        while (end < format.size() && asciiUpper(format[end]) == asciiUpper(format[at]))
            ++end;
        return end - at;
    }

    static bool hasAmPm(std::string_view format, std::size_t from)
    {
        // Quoted text is skipped, so a literal such as "a/p" in quotes does not change the clock.
        char quote = 0;
        for (std::size_t i = from; i < format.size(); ++i) {
            const char c = format[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (startsWithNoCase(format.substr(i), "am/pm") || startsWithNoCase(format.substr(i), "a/p")
                       || startsWithNoCase(format.substr(i), "ampm")) {
                return true;
            }
        }
        return false;
    }

    std::size_t writeAmPm(std::string_view format, std::size_t at, std::string& out) const
    {
        // Noon counts as PM and midnight as AM.
        const bool pm = m_time.hour >= 12;
        if (startsWithNoCase(format.substr(at), "ampm")) {
            out += pm ? m_settings.timePMString : m_settings.timeAMString;
            return 4;
        }
        // The PM half starts three characters in, behind "am/": "AM/pm" writes "AM" in the morning
        // and "pm" later.
        if (startsWithNoCase(format.substr(at), "am/pm")) {
            // The specifier's own case decides the case of the text.
            out += std::string(format.substr(pm ? at + 3 : at, 2));
            return 5;
        }
        if (startsWithNoCase(format.substr(at), "a/p")) {
            out.push_back(format[pm ? at + 2 : at]);
            return 3;
        }
        out.push_back(format[at]);
        return 1;
    }

    void writeDay(std::size_t count, std::string& out, int depth)
    {
        // Day names are indexed from Sunday as 0. Counts of five and six both write the short
        // date, one level deeper.
        switch (count) {
        case 1:
            out += std::to_string(m_date.day);
            break;
        case 2:
            out += padded(m_date.day, 2);
            break;
        case 3:
            out += m_settings.shortDayNames[static_cast<std::size_t>(m_date.dayOfWeek)];
            break;
        case 4:
            out += m_settings.longDayNames[static_cast<std::size_t>(m_date.dayOfWeek)];
            break;
        default:
            write(m_settings.shortDateFormat, out, depth + 1);
            break;
        }
    }

    // The long time without its seconds.
    std::string shortTimeFormat() const
    {
        // Works on a copy, taking out the first run of s with the colon before it: "h:nn:ss am/pm"
        // becomes "h:nn am/pm". The colon is the format's specifier, not the regional separator.
        std::string format = m_settings.longTimeFormat;
        for (std::size_t i = 0; i < format.size(); ++i) {
            if (asciiUpper(format[i]) == 'S') {
                std::size_t start = i;
                if (start > 0 && format[start - 1] == ':')
                    --start;
                std::size_t end = i;
                while (end < format.size() && asciiUpper(format[end]) == 'S')
                    ++end;
                format.erase(start, end - start);
                break;
            }
        }
        return format;
    }

    DateParts m_date;
    TimeParts m_time;
    const RegionalSettings& m_settings;
};

} // namespace

std::string formatDateTime(std::string_view format, TDateTime value,
                           const RegionalSettings& settings)
{
    std::string out;
    DateTimeWriter writer(value, settings);
    // An empty format means the general date and time.
    writer.write(format.empty() ? std::string_view("c") : format, out, 0);
    return out;
}

std::string dateTimeToStr(TDateTime value, const RegionalSettings& settings)
{
    return formatDateTime("c", value, settings);
}

std::string dateToStr(TDateTime value, const RegionalSettings& settings)
{
    return formatDateTime(settings.shortDateFormat, value, settings);
}

std::string timeToStr(TDateTime value, const RegionalSettings& settings)
{
    return formatDateTime(settings.longTimeFormat, value, settings);
}


namespace {

// Reads an unsigned decimal number of at least one digit at text[at], moving at past it.
bool readNumber(std::string_view text, std::size_t& at, int& value, std::size_t& digits)
{
    // Stopping at nine digits keeps the value within int. A tenth digit stays unread and fails the
    // caller's next check. The digit count tells callers "5" from "005", which matters for short
    // years and for milliseconds.
    value = 0;
    digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    return digits > 0;
}

// The order in which day, month and year appear in a short date format, as "dmy", "mdy", "ymd".
std::string dateOrder(std::string_view format)
{
    // The first appearance of a letter fixes its place: "dd/mm/yyyy" gives "dmy". A format lacking
    // one of the three parts falls back to "mdy".
    std::string order;
    for (const char c : format) {
        const char letter = asciiUpper(c);
        const char part = letter == 'D' ? 'd' : letter == 'M' ? 'm' : letter == 'Y' ? 'y' : 0;
        if (part != 0 && order.find(part) == std::string::npos)
            order.push_back(part);
    }
    return order.size() == 3 ? order : "mdy";
}

// On failure the position may already have moved, so the caller has to reset it before trying
// anything else.
bool readDate(std::string_view text, std::size_t& at, const RegionalSettings& settings,
              TDateTime& result)
{
    const std::string order = dateOrder(settings.shortDateFormat);
    int year = 0;
    int month = 0;
    int day = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != settings.dateSeparator)
                return false;
            ++at;
        }
        int value = 0;
        std::size_t digits = 0;
        if (!readNumber(text, at, value, digits))
            return false;
        if (order[part] == 'd') {
            day = value;
        } else if (order[part] == 'm') {
            month = value;
        } else {
            // The digits typed decide, not the value: "49" becomes 2049 and "50" becomes 1950, but
            // "0049" stays the year 49.
            if (digits <= 2)
                value += value < 50 ? 2000 : 1900;
            year = value;
        }
    }
    // The numbers have not been range-checked until here; 31 February is refused at this point.
    return tryEncodeDate(year, month, day, result);
}

bool readMarker(std::string_view text, std::size_t& at, std::string_view marker)
{
    // An empty regional marker is no match, so the plain "AM" and "PM" still get their turn. The
    // position moves on a match alone, which lets callers try several markers in a row.
    if (marker.empty() || !startsWithNoCase(text.substr(at), marker))
        return false;
    at += marker.size();
    return true;
}

bool readTime(std::string_view text, std::size_t& at, const RegionalSettings& settings,
              TDateTime& result)
{
    int parts[4] = {0, 0, 0, 0};
    std::size_t digits = 0;
    if (!readNumber(text, at, parts[0], digits))
        return false;
    std::size_t count = 1;
    while (count < 3 && at < text.size() && text[at] == settings.timeSeparator) {
        ++at;
        if (!readNumber(text, at, parts[count], digits))
            return false;
        ++count;
    }
    // A lone number is not a time; hours and minutes are the least accepted.
    if (count < 2)
        return false;
    // A fraction is read after seconds only. Its digits are scaled to thousandths: ".5" becomes
    // 500 and ".25" becomes 250, while four digits are refused.
    if (count == 3 && at < text.size() && text[at] == settings.decimalSeparator) {
        ++at;
        if (!readNumber(text, at, parts[3], digits) || digits > 3)
            return false;
        for (; digits < 3; ++digits)
            parts[3] *= 10;
    }
    // Blanks are skipped on a separate position, so they count as read only if a marker follows
    // them.
    std::size_t markerAt = at;
    while (markerAt < text.size() && text[markerAt] == ' ')
        ++markerAt;
    int hour = parts[0];
    if (readMarker(text, markerAt, settings.timeAMString) || readMarker(text, markerAt, "AM")) {
        // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 2 PM becomes
        // 14.
        if (hour < 1 || hour > 12)
            return false;
        hour = hour == 12 ? 0 : hour;
        at = markerAt;
    } else if (readMarker(text, markerAt, settings.timePMString) ||
               readMarker(text, markerAt, "PM")) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour == 12 ? 12 : hour + 12;
        at = markerAt;
    }
    // Checked here because encodeTime throws on a bad range, while this function reports failure
    // by returning false. Milliseconds have at most three digits and need no test.
    if (hour > 23 || parts[1] > 59 || parts[2] > 59)
        return false;
    result = encodeTime(hour, parts[1], parts[2], parts[3]);
    return true;
}

} // namespace

bool tryStrToDateTime(std::string_view text, const RegionalSettings& settings, TDateTime& result)
{
    // Blanks here are spaces; a tab is not trimmed and makes the text invalid.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    const std::string_view trimmed = text.substr(begin, end - begin);

    std::size_t at = 0;
    TDateTime date = 0;
    // Text that does not start with a valid date is read again from its beginning as a time alone,
    // added to day 0. "14:30" takes this way when the date separator is not a colon.
    if (readDate(trimmed, at, settings, date)) {
        if (at == trimmed.size()) {
            result = date;
            return true;
        }
        if (trimmed[at] != ' ')
            return false;
        while (at < trimmed.size() && trimmed[at] == ' ')
            ++at;
    } else {
        at = 0;
        date = 0;
    }
    TDateTime time = 0;
    // The result is written on success alone. Day -1 with 06:00 gives -1.25, where adding would
    // give -0.75.
    if (!readTime(trimmed, at, settings, time) || at != trimmed.size())
        return false;
    // Before day 0 the fraction still counts forward from midnight.
    result = date < 0 ? date - time : date + time;
    return true;
}

TDateTime strToDateTime(std::string_view text, const RegionalSettings& settings)
{
    TDateTime result = 0;
    // The message quotes the text as passed in, with its outer blanks.
    if (!tryStrToDateTime(text, settings, result))
        throw EConvertError(formatMessage("'%s' is not a valid date and time", {text}));
    return result;
}

} // namespace vek
