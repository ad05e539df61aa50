/*
 * Converts integers, floating point numbers and date-times to and from text, the latter two by the
 * RegionalSettings passed in. Numbers go out through Decimal: toDecimal takes the digits, roundTo
 * cuts them to the pattern's decimals and renderSection places them in the chosen section.
 * Date-times go out through DateTimeWriter, which walks a format and calls itself for the formats
 * held in the settings. Reading moves a position along the text, which must be used up to its end.
 * The try functions return false on failure and leave the result alone, while the strTo functions
 * throw EConvertError.
 */
#include "platform/core/Conversions.h"

#include "platform/core/Exception.h"
#include "platform/core/RegionalSettings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vek {
namespace {

// The decimal digits of a finite, non-negative value: 0.d1 d2 ... x 10^exponent.
struct Decimal
{
    std::string digits; // no leading zeros; empty for zero
    int exponent = 0;   // number of digits before the decimal point
};

// 15 significant digits, the precision the platform keeps for a double.
Decimal toDecimal(double magnitude)
{
    Decimal result;
    if (magnitude == 0)
        return result;
    char buffer[40];
    // 1234.5 prints as 1.23450000000000e+03: the 14 digits after the point start at index 2 and
    // the signed exponent at 17. The result is 12345 with exponent 3 + 1 = 4, as Decimal puts the
    // point before the first digit. The point itself is skipped, so a comma from the C library's
    // locale does no harm.
    std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
    // buffer: d.dddddddddddddde[+-]xx
    result.digits.push_back(buffer[0]);
    result.digits.append(buffer + 2, 14);
    result.exponent = std::atoi(buffer + 17) + 1;
    // With trailing zeros gone, the number of digits tells roundTo and floatToStr whether anything
    // is left to cut or to print after the point.
    while (!result.digits.empty() && result.digits.back() == '0')
        result.digits.pop_back();
    return result;
}

// Rounds half away from zero to the given number of decimals.
Decimal roundTo(Decimal value, int decimals)
{
    // Counts the digits that survive: 12.345 has exponent 2, so two decimals keep 4 of its 5
    // digits, and the fifth, a 5, raises 1234 to 1235.
    const int keep = value.exponent + decimals;
    // A negative count means the value is less than a tenth of the last kept place, too small to
    // round up. A count of 0 must go on: 0.5 to no decimals becomes 1.
    if (keep < 0 || value.digits.empty())
        return {};
    if (keep >= static_cast<int>(value.digits.size()))
        return value;
    const bool up = value.digits[static_cast<std::size_t>(keep)] >= '5';
    value.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // The carry runs left through the nines. When it passes the first digit, a new 1 goes in
        // front and the exponent grows: 9.96 to one decimal goes from 99 to 100 with exponent 2,
        // which is 10.
        int i = keep - 1;
        while (i >= 0 && value.digits[static_cast<std::size_t>(i)] == '9') {
            value.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            value.digits.insert(value.digits.begin(), '1');
            ++value.exponent;
        } else {
            ++value.digits[static_cast<std::size_t>(i)];
        }
    }
    while (!value.digits.empty() && value.digits.back() == '0')
        value.digits.pop_back();
    // A value rounded away becomes the plain zero with exponent 0, which formatFloat recognises by
    // its empty digits.
    if (value.digits.empty())
        return {};
    return value;
}

// Digit at a position counted from the decimal point (0 is the first integer digit's place
// for exponent 1); zero outside the digits.
char digitAt(const Decimal& value, int index)
{
    // Negative positions occur for small values: 0.05 has exponent -1, so its first decimal is
    // looked up at -1 and reads as 0.
    if (index < 0 || index >= static_cast<int>(value.digits.size()))
        return '0';
    return value.digits[static_cast<std::size_t>(index)];
}

// What the placeholders of one section ask for, counted by analyse and obeyed by renderSection.
// The section #,##0.0# has 4 integer placeholders and asks for at least 1 integer digit, 1 to 2
// decimals and grouping.
struct SectionLayout
{
    int integerPlaceholders = 0;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

// Cuts the pattern at semicolons outside quotes. The result has at least one section, possibly
// empty, and its views point into the pattern, which must outlive them; formatFloat also compares
// their addresses.
std::vector<std::string_view> splitSections(std::string_view pattern)
{
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

SectionLayout analyse(std::string_view section)
{
    SectionLayout layout;
    bool afterPoint = false;
    int firstZero = -1;
    char quote = 0;
    for (const char c : section) {
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '0':
        case '#':
            if (afterPoint) {
                ++layout.maxDecimals;
                // A 0 makes its own place and those before it compulsory, so .#0 asks for two
                // decimals and .0# for one.
                if (c == '0')
                    layout.minDecimals = layout.maxDecimals;
            } else {
                if (c == '0' && firstZero < 0)
                    firstZero = layout.integerPlaceholders;
                ++layout.integerPlaceholders;
            }
            break;
        case '.':
            afterPoint = true;
            break;
        // A comma switches grouping on wherever it stands outside quotes; renderSection places the
        // separators itself, by threes.
        case ',':
            layout.grouping = true;
            break;
        default:
            break;
        }
    }
    // The places from the first 0 up to the point are compulsory: 0## asks for three digits, ##0
    // for one.
    if (firstZero >= 0)
        layout.minIntegerDigits = layout.integerPlaceholders - firstZero;
    return layout;
}

std::string renderSection(std::string_view section, const SectionLayout& layout,
                          const Decimal& value, const RegionalSettings& settings)
{
    std::string integerDigits;
    // Below 1 this adds nothing, so 0.5 has no integer digit under #.## and gets its 0 under 0.##
    // from the padding.
    for (int i = 0; i < value.exponent; ++i)
        integerDigits.push_back(digitAt(value, i));
    if (static_cast<int>(integerDigits.size()) < layout.minIntegerDigits)
        integerDigits.insert(0, static_cast<std::size_t>(layout.minIntegerDigits)
                                    - integerDigits.size(), '0');
    std::string decimals;
    for (int i = 0; i < layout.maxDecimals; ++i)
        decimals.push_back(digitAt(value, value.exponent + i));
    // Trailing zeros go only down to the compulsory decimals: 2.5 keeps one decimal under 0.0##
    // and two under 0.00.
    while (static_cast<int>(decimals.size()) > layout.minDecimals && decimals.back() == '0')
        decimals.pop_back();

    std::string grouped;
    for (std::size_t i = 0; i < integerDigits.size(); ++i) {
        grouped.push_back(integerDigits[i]);
        // A separator follows a digit when a multiple of three digits is left after it: 1234567
        // gets one after the 1 and one after the 4. Padding zeros are grouped like the rest.
        const std::size_t remaining = integerDigits.size() - i - 1;
        if (layout.grouping && remaining > 0 && remaining % 3 == 0)
            grouped.push_back(settings.thousandSeparator);
    }

    std::string out;
    bool integerWritten = false;
    bool afterPoint = false;
    std::size_t nextDecimal = 0;
    char quote = 0;
    for (const char c : section) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out.push_back(c);
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '0':
        case '#':
            if (afterPoint) {
                if (nextDecimal < decimals.size())
                    out.push_back(decimals[nextDecimal++]);
            } else if (!integerWritten) {
                // The first integer placeholder writes the whole integer part, so a number with
                // more digits than placeholders loses none: 12345 under 0 gives 12345.
                out += grouped;
                integerWritten = true;
            }
            break;
        case '.':
            if (!afterPoint) {
                // With no placeholder before the point the integer part is still due: 12.5 under
                // .00 gives 12.50.
                if (!integerWritten) {
                    out += grouped;
                    integerWritten = true;
                }
                // Left out when the decimals were all trimmed, so 3 under 0.## has no separator
                // behind it.
                if (!decimals.empty())
                    out.push_back(settings.decimalSeparator);
                afterPoint = true;
            }
            break;
        case ',':
            break;
        default:
            out.push_back(c);
            break;
        }
    }
    return out;
}

std::string specialValueText(double value)
{
    // NaN is tested first because it compares false with 0 and would come out as INF.
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

std::string padded(int value, int width)
{
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    // The caller keeps at within the text's size, as the unsigned subtraction would wrap round
    // otherwise.
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (upper(text[at + i]) != upper(prefix[i]))
            return false;
    }
    return true;
}

// Writes one date-time, decoded once on construction, by the specifiers of a format. It holds the
// settings by reference, so they must outlive it.
class DateTimeWriter
{
public:
    DateTimeWriter(TDateTime value, const RegionalSettings& settings)
        : m_date(decodeDate(value)), m_time(decodeTime(value)), m_settings(settings)
    {
    }

    void write(std::string_view format, std::string& out, int depth)
    {
        // The formats in the settings may themselves contain c, ddddd or t, which call write
        // again. The limit ends a format that refers to itself; anything nested deeper than two
        // levels adds no text.
        if (depth > 2)
            return;
        char lastToken = ' ';
        std::size_t i = 0;
        while (i < format.size()) {
            const char raw = format[i];
            char token = upper(raw);
            if (token >= 'A' && token <= 'Z') {
                // An m means minutes when the last letter before it was an h, else the month.
                // Separators and quoted text do not change the last letter, so hh:mm gives
                // minutes, while in hh:mm dd/mm the second mm follows a d and gives the month.
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            const std::size_t run = runLength(format, i);
            switch (token) {
            case '"':
            case '\'': {
                // A quote without its partner takes the rest of the format as literal text. Each
                // kind of quote ends only at its own kind, so it can hold the other.
                const std::size_t end = format.find(raw, i + 1);
                const std::size_t stop = end == std::string_view::npos ? format.size() : end;
                out.append(format.substr(i + 1, stop - i - 1));
                i = stop == format.size() ? stop : stop + 1;
                continue;
            }
            case 'C':
                write(m_settings.shortDateFormat, out, depth + 1);
                // The time is left out at exactly midnight, so a value that is only a date prints
                // as one.
                if (m_time.hour || m_time.minute || m_time.second || m_time.millisecond) {
                    out.push_back(' ');
                    write(m_settings.longTimeFormat, out, depth + 1);
                }
                i += 1;
                continue;
            case 'D':
                // A longer run is cut at six letters and the remainder read as a new specifier;
                // months, hours and the smaller units do the same with their own limits.
                writeDay(std::min<std::size_t>(run, 6), out, depth);
                i += std::min<std::size_t>(run, 6);
                continue;
            case 'M': {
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
                // The whole run is one specifier: one or two letters give 2005 as 05, three or
                // more as 2005.
                if (run <= 2)
                    out += padded(m_date.year % 100, 2);
                else
                    out += padded(m_date.year, 4);
                i += run;
                continue;
            case 'H': {
                const std::size_t count = std::min<std::size_t>(run, 2);
                int hour = m_time.hour;
                // Whether hours count to 12 depends on a marker further on in the format, hence
                // the look ahead: 0 becomes 12, 13 becomes 1 and 12 stays.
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
                // Only three letters pad: 7 milliseconds give 7 under z and 007 under zzz.
                out += count < 3 ? std::to_string(m_time.millisecond)
                                 : padded(m_time.millisecond, 3);
                i += count;
                continue;
            }
            case 'T': {
                const std::size_t count = std::min<std::size_t>(run, 2);
                // The temporary string from shortTimeFormat lives until write returns, so the view
                // on it stays valid.
                write(count == 1 ? shortTimeFormat() : m_settings.longTimeFormat, out, depth + 1);
                i += count;
                continue;
            }
            case 'A':
                i += writeAmPm(format, i, out);
                continue;
            case '/':
                // Slash and colon stand for the settings' separators; a literal one needs quotes.
                out.push_back(m_settings.dateSeparator);
                ++i;
                continue;
            case ':':
                out.push_back(m_settings.timeSeparator);
                ++i;
                continue;
            default:
                out.push_back(raw);
                ++i;
                continue;
            }
        }
    }

private:
    static std::size_t runLength(std::string_view format, std::size_t at)
    {
        std::size_t end = at + 1;
        while (end < format.size() && upper(format[end]) == upper(format[at]))
            ++end;
        return end - at;
    }

    static bool hasAmPm(std::string_view format, std::size_t from)
    {
        // Quoted text is passed over, since a marker inside it is printed literally and must not
        // switch the hours to twelve.
        char quote = 0;
        for (std::size_t i = from; i < format.size(); ++i) {
            const char c = format[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (startsWithNoCase(format, i, "am/pm") || startsWithNoCase(format, i, "a/p")
                       || startsWithNoCase(format, i, "ampm")) {
                return true;
            }
        }
        return false;
    }

    std::size_t writeAmPm(std::string_view format, std::size_t at, std::string& out) const
    {
        const bool pm = m_time.hour >= 12;
        // This form takes its texts from the settings, while the two with a slash copy theirs out
        // of the format: AM/PM at 15:00 gives PM, a/p gives p.
        if (startsWithNoCase(format, at, "ampm")) {
            out += pm ? m_settings.timePMString : m_settings.timeAMString;
            return 4;
        }
        if (startsWithNoCase(format, at, "am/pm")) {
            // The specifier's own case decides the case of the text.
            out += std::string(format.substr(pm ? at + 3 : at, 2));
            return 5;
        }
        if (startsWithNoCase(format, at, "a/p")) {
            out.push_back(format[pm ? at + 2 : at]);
            return 3;
        }
        out.push_back(format[at]);
        return 1;
    }

    void writeDay(std::size_t count, std::string& out, int depth)
    {
        switch (count) {
        case 1:
            out += std::to_string(m_date.day);
            break;
        case 2:
            out += padded(m_date.day, 2);
            break;
        case 3:
            // The day of the week indexes the names as it is, while the month needs 1 taken off.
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
        std::string format = m_settings.longTimeFormat;
        for (std::size_t i = 0; i < format.size(); ++i) {
            if (upper(format[i]) == 'S') {
                std::size_t start = i;
                // The colon before the seconds goes with them: h:nn:ss ampm becomes h:nn ampm.
                if (start > 0 && format[start - 1] == ':')
                    --start;
                std::size_t end = i;
                while (end < format.size() && upper(format[end]) == 'S')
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

bool tryStrToInt(std::string_view text, std::int32_t& result)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text or a lone sign is no number. Spaces are not skipped, so they fail too.
    if (i == text.size())
        return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps the 64-bit value from overflowing on long input. The
        // limit is one above the largest int32 so that -2147483648 passes; the check after the
        // sign refuses it when positive.
        if (value > 2'147'483'648LL)
            return false;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return false;
    result = static_cast<std::int32_t>(value);
    return true;
}

std::int32_t strToInt(std::string_view text)
{
    std::int32_t result = 0;
    if (!tryStrToInt(text, result))
        throw EConvertError(formatMessage("'%s' is not a valid integer value", {text}));
    return result;
}

std::string intToStr(std::int64_t value)
{
    return std::to_string(value);
}

std::string formatFloat(std::string_view pattern, double value, const RegionalSettings& settings)
{
    if (!std::isfinite(value))
        return specialValueText(value);
    if (pattern.empty())
        return floatToStr(value, settings);
    const std::vector<std::string_view> sections = splitSections(pattern);
    std::string_view section = sections[0];
    SectionLayout layout = analyse(section);
    // Rounding comes before the choice of section, so -0.004 under 0.00 counts as zero and prints
    // without a minus.
    Decimal decimal = roundTo(toDecimal(std::fabs(value)), layout.maxDecimals);

    bool minus = false;
    // The sections serve positive, negative and zero values in that order; a missing or empty one
    // falls back to the first.
    if (decimal.digits.empty()) {
        if (sections.size() >= 3 && !sections[2].empty())
            section = sections[2];
    } else if (value < 0) {
        // A negative section shows the sign in its own way, so -5 under 0;(0) gives (5). A minus
        // is put in front only when the first section has to serve.
        if (sections.size() >= 2 && !sections[1].empty())
            section = sections[1];
        else
            minus = true;
    }
    // The sections are views into one pattern, so a different address means a different section
    // was chosen.
    if (section.data() != sections[0].data()) {
        layout = analyse(section);
        // The new section may have other decimals, so the original value is rounded afresh.
        // Rounding the rounded digits would go wrong: -0.46 under 0.0;(0) would pass through 0.5
        // to (1), but gives (0).
        if (!decimal.digits.empty())
            decimal = roundTo(toDecimal(std::fabs(value)), layout.maxDecimals);
    }
    std::string text = renderSection(section, layout, decimal, settings);
    return minus ? "-" + text : text;
}

std::string floatToStr(double value, const RegionalSettings& settings)
{
    if (!std::isfinite(value))
        return specialValueText(value);
    const Decimal decimal = toDecimal(std::fabs(value));
    // Negative zero ends here too and so gets no sign.
    if (decimal.digits.empty())
        return "0";
    std::string out = value < 0 ? "-" : "";
    const int exponent = decimal.exponent;
    // Values from 0.0001 up to 15 integer digits are written out; 0.00001 becomes 1E-5 and
    // 1000000000000000 becomes 1E15. The printed exponent is one less than the stored one, since
    // here one digit stands before the point.
    if (exponent > 15 || exponent < -3) {
        out.push_back(decimal.digits[0]);
        if (decimal.digits.size() > 1) {
            out.push_back(settings.decimalSeparator);
            out.append(decimal.digits, 1);
        }
        out += "E" + std::to_string(exponent - 1);
        return out;
    }
    if (exponent <= 0) {
        out.push_back('0');
        out.push_back(settings.decimalSeparator);
        // 0.05 is held as 5 with exponent -1, so one zero goes between the separator and the
        // digits.
        out.append(static_cast<std::size_t>(-exponent), '0');
        out += decimal.digits;
        return out;
    }
    // digitAt supplies the zeros toDecimal cut off: 1200 is held as 12 with exponent 4.
    for (int i = 0; i < exponent; ++i)
        out.push_back(digitAt(decimal, i));
    if (static_cast<int>(decimal.digits.size()) > exponent) {
        out.push_back(settings.decimalSeparator);
        out.append(decimal.digits, static_cast<std::size_t>(exponent));
    }
    return out;
}

namespace {

// The number in the C form ("-12.5e3", no leading "+"), or empty when the text is no number.
std::string plainNumber(std::string_view text, const RegionalSettings& settings)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    std::string plain;
    std::size_t i = begin;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        // A plus is dropped because from_chars refuses one in front, though it takes one in the
        // exponent.
        if (text[i] == '-')
            plain.push_back('-');
        ++i;
    }
    std::size_t digits = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        plain.push_back(text[i++]);
        ++digits;
    }
    if (i < end && text[i] == settings.decimalSeparator) {
        plain.push_back('.');
        ++i;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            plain.push_back(text[i++]);
            ++digits;
        }
    }
    // Digits on both sides of the separator count together: one side may be empty, but a lone
    // separator is no number.
    if (digits == 0)
        return {};
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        plain.push_back('e');
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            plain.push_back(text[i++]);
        std::size_t exponentDigits = 0;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            plain.push_back(text[i++]);
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return {};
    }
    // Leftover text makes it no number; digit grouping is not read by the steps above and fails
    // here.
    if (i != end)
        return {};
    return plain;
}

// from_chars rather than strtod: a Qt application sets the C library's locale from the
// environment, and strtod would then want that locale's decimal point.
template <typename Floating>
bool readPlainNumber(std::string_view text, const RegionalSettings& settings, Floating& result)
{
    const std::string plain = plainNumber(text, settings);
    if (plain.empty())
        return false;
    Floating value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A value beyond the type's range, such as 1e999 for a double, comes back as an error.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

} // namespace

bool tryStrToFloat(std::string_view text, const RegionalSettings& settings, double& result)
{
    return readPlainNumber(text, settings, result);
}

bool tryStrToFloat(std::string_view text, const RegionalSettings& settings, long double& result)
{
    // Read directly as long double, since a detour through double would round the digits first.
    return readPlainNumber(text, settings, result);
}

double strToFloat(std::string_view text, const RegionalSettings& settings)
{
    double result = 0;
    if (!tryStrToFloat(text, settings, result))
        throw EConvertError(formatMessage("'%s' is not a valid floating point value", {text}));
    return result;
}

std::string formatDateTime(std::string_view format, TDateTime value,
                           const RegionalSettings& settings)
{
    std::string out;
    DateTimeWriter writer(value, settings);
    // An empty format means c: the short date and, except at midnight, the long time.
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
    value = 0;
    digits = 0;
    // Nine digits fit an int without overflow. A tenth stays in the text, where the callers'
    // checks reject it.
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
    std::string order;
    for (const char c : format) {
        const char letter = upper(c);
        const char part = letter == 'D' ? 'd' : letter == 'M' ? 'm' : letter == 'Y' ? 'y' : 0;
        // Only the first appearance of a letter counts, so dd/mm/yyyy gives dmy.
        if (part != 0 && order.find(part) == std::string::npos)
            order.push_back(part);
    }
    // A format that lacks one of the three parts gives no order, so month, day, year is assumed.
    return order.size() == 3 ? order : "mdy";
}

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
            // One or two digits mean a year from 1950 to 2049: 49 gives 2049 and 50 gives 1950.
            // Longer numbers stand as written, so 0024 is the year 24.
            if (digits <= 2)
                value += value < 50 ? 2000 : 1900;
            year = value;
        }
    }
    return tryEncodeDate(year, month, day, result);
}

bool readMarker(std::string_view text, std::size_t& at, std::string_view marker)
{
    // An empty marker would match everywhere and turn any time into a morning one, so it is
    // refused.
    if (marker.empty() || !startsWithNoCase(text, at, marker))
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
    // A bare number is no time; hours and minutes are the least.
    if (count < 2)
        return false;
    if (count == 3 && at < text.size() && text[at] == settings.decimalSeparator) {
        ++at;
        if (!readNumber(text, at, parts[3], digits) || digits > 3)
            return false;
        // The digits are a decimal fraction of a second: 5 means 500 milliseconds, 05 means 50.
        for (; digits < 3; ++digits)
            parts[3] *= 10;
    }
    // A second position looks past the spaces, so at moves over them only when a marker follows.
    std::size_t markerAt = at;
    while (markerAt < text.size() && text[markerAt] == ' ')
        ++markerAt;
    int hour = parts[0];
    // The settings' marker is tried before plain AM, ignoring case. With a marker the hour must be
    // 1 to 12: 12 AM is 0, 12 PM stays 12 and 3 PM is 15.
    if (readMarker(text, markerAt, settings.timeAMString) || readMarker(text, markerAt, "AM")) {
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
    if (hour > 23 || parts[1] > 59 || parts[2] > 59)
        return false;
    result = encodeTime(hour, parts[1], parts[2], parts[3]);
    return true;
}

} // namespace

bool tryStrToDateTime(std::string_view text, const RegionalSettings& settings, TDateTime& result)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    const std::string_view trimmed = text.substr(begin, end - begin);

    std::size_t at = 0;
    TDateTime date = 0;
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
        // Without a date the text is read again as a time on day 0. readDate may have moved at
        // before failing, as past the 14 of 14:30, so it goes back to the start.
        at = 0;
        date = 0;
    }
    TDateTime time = 0;
    // Text left after the time fails the whole, so result is set only when everything was read.
    if (!readTime(trimmed, at, settings, time) || at != trimmed.size())
        return false;
    // Before day 0 the fraction still counts forward from midnight.
    result = date < 0 ? date - time : date + time;
    return true;
}

TDateTime strToDateTime(std::string_view text, const RegionalSettings& settings)
{
    TDateTime result = 0;
    if (!tryStrToDateTime(text, settings, result))
        throw EConvertError(formatMessage("'%s' is not a valid date and time", {text}));
    return result;
}

} // namespace vek
