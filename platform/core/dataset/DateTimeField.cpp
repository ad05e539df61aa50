/*
 * Turns the day number a date-time field stores into text and back, using the data set's regional
 * settings. Reading checks for null first and then formats the number with a pattern chosen by the
 * field's type or set on the field. Writing text goes through a strict parser that takes the date
 * apart, then an optional time, and joins both into one number. Both setters end in
 * TField::setValue, so the read-only check there covers them too.
 */
#include "platform/core/dataset/DateTimeField.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/Field_p.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/DateTimeConversions.h"
#include "platform/core/text/RegionalSettings.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace vek {

namespace {

/// Splits text at separator into runs of digits; false when a run is empty or not digits.
bool splitNumbers(std::string_view text, char separator, std::vector<int>& numbers)
{
    // Two separators in a row, or one at either end, leave an empty run and fail. The four-digit
    // cap keeps a number at 9999 or less, so the sum below cannot overflow an int. On failure
    // numbers may hold the runs read so far.
    numbers.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part.size() > 4)
            return false;
        int number = 0;
        for (const char c : part) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
            number = number * 10 + (c - '0');
        }
        numbers.push_back(number);
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

/// The order of day, month and year in a short date format: 'D', 'M', 'Y' in sequence.
std::string dateOrder(const std::string& format)
{
    // Only the first sight of each letter counts, so "dd.mm.yyyy" gives "DMY". A format that lacks
    // one of the three falls back to "MDY", which guarantees the caller three letters to index.
    std::string order;
    for (const char c : format) {
        const char upper = asciiUpper(c);
        if ((upper == 'D' || upper == 'M' || upper == 'Y') && order.find(upper) == std::string::npos)
            order.push_back(upper);
    }
    return order.size() == 3 ? order : std::string("MDY");
}

bool tryParseDateTime(std::string_view text, const RegionalSettings& settings, TDateTime& result)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Without a blank, find gives npos and substr takes the whole text as the date.
    const std::size_t blank = text.find(' ');
    const std::string_view datePart = text.substr(0, blank);
    std::vector<int> numbers;
    if (!splitNumbers(datePart, settings.dateSeparator, numbers) || numbers.size() != 3)
        return false;
    const std::string order = dateOrder(settings.shortDateFormat);
    int day = 0;
    int month = 0;
    int year = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (order[i] == 'D')
            day = numbers[i];
        else if (order[i] == 'M')
            month = numbers[i];
        else
            year = numbers[i];
    }
    // Two-digit years fall in the 50 years around 2000, as the platform's default window.
    if (datePart.size() - datePart.rfind(settings.dateSeparator) <= 3 && year < 100)
        year += year < 50 ? 2000 : 1900;
    // With month first, "1/2/49" arrives here as 2049 and "1/2/50" as 1950. The encoder then
    // decides whether the day exists, so the ranges of day and month are not tested above.
    TDateTime date = 0;
    if (!tryEncodeDate(year, month, day, date))
        return false;
    TDateTime time = 0;
    if (blank != std::string_view::npos) {
        std::string_view timePart = text.substr(blank + 1);
        // A trailing AM or PM marker turns a 12-hour time into the 24-hour one.
        int hourShift = -1;
        // The marker must equal the regional text exactly, case included. A second blank between
        // date and time is found here as well: the time before it is then empty, what follows is
        // no marker, and the text is refused.
        const std::size_t marker = timePart.find(' ');
        if (marker != std::string_view::npos) {
            const std::string_view suffix = timePart.substr(marker + 1);
            if (!settings.timeAMString.empty() && suffix == settings.timeAMString)
                hourShift = 0;
            else if (!settings.timePMString.empty() && suffix == settings.timePMString)
                hourShift = 12;
            else
                return false;
            timePart = timePart.substr(0, marker);
        }
        // numbers is reused here, which is fine because day, month and year have been copied out.
        // Seconds may be left out and count as 0.
        if (!splitNumbers(timePart, settings.timeSeparator, numbers)
            || numbers.size() < 2 || numbers.size() > 3 || numbers[0] > 23 || numbers[1] > 59
            || (numbers.size() == 3 && numbers[2] > 59))
            return false;
        if (hourShift >= 0) {
            if (numbers[0] < 1 || numbers[0] > 12)
                return false;
            // The remainder makes 12 the zero hour of its half day: 12 AM becomes 0, 12 PM becomes
            // 12 and 3 PM becomes 15.
            numbers[0] = numbers[0] % 12 + hourShift;
        }
        time = encodeTime(numbers[0], numbers[1], numbers.size() == 3 ? numbers[2] : 0, 0);
    }
    // In a TDateTime before day 0 the fraction still counts forward from midnight, so it must be
    // taken away: day -1 at 6:00 is -1.25, not -0.75.
    result = date < 0 ? date - time : date + time;
    return true;
}

} // namespace

TDateTimeField::TDateTimeField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType)
    : TField(dataSet, std::move(fieldName), dataType, 0)
{
}

double TDateTimeField::asFloat() const
{
    return detail::floatOf(value());
}

void TDateTimeField::setAsFloat(double value)
{
    setValue(value);
}

TDateTime TDateTimeField::asDateTime() const
{
    return detail::floatOf(value());
}

void TDateTimeField::setAsDateTime(TDateTime value)
{
    setValue(value);
}

// The "c" pattern stands for the short date followed by the long time, and serves each type other
// than ftDate and ftTime.
std::string TDateTimeField::defaultFormat() const
{
    if (dataType() == ftDate)
        return regionalSettings().shortDateFormat;
    if (dataType() == ftTime)
        return regionalSettings().longTimeFormat;
    return "c";
}

std::string TDateTimeField::asString() const
{
    // Null reads as day 0 through asDateTime, so without this test an empty field would show a
    // real date.
    if (isNull())
        return {};
    return formatDateTime(defaultFormat(), asDateTime(), regionalSettings());
}

void TDateTimeField::setAsString(const std::string& value)
{
    if (value.empty()) {
        clear();
        return;
    }
    // The text is parsed into a local first, so text that fails leaves the stored value as it was.
    TDateTime parsed = 0;
    if (!tryParseDateTime(value, regionalSettings(), parsed))
        throw EConvertError(formatMessage("'%s' is not a valid date", {value}));
    setAsDateTime(parsed);
}

std::string TDateTimeField::displayText() const
{
    // Unlike asString, this honours the field's own display format. Text made with such a format
    // need not be readable by setAsString.
    if (isNull())
        return {};
    return formatDateTime(m_displayFormat.empty() ? defaultFormat() : m_displayFormat,
                          asDateTime(), regionalSettings());
}

} // namespace vek
