/*
 * Converts between the values of the data set's fields and the forms a data packet stores: day
 * numbers with milliseconds, decimals scaled to whole numbers, and blob subtype names. Most
 * conversions come in pairs, one for each direction, and both blob lookups share one constant
 * table. The parsing functions return false on input they cannot represent and leave their output
 * arguments untouched. The functions keep no state between calls, so they can be called in any
 * order.
 */
#include "platform/core/dataset/packet/DataPacket.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/packet/Packet_p.h"
#include "platform/core/text/AsciiCase.h"

#include <array>
#include <cmath>
#include <limits>

namespace vek {

bool isPacketFieldType(TFieldType type)
{
    return valueKindOf(type) != ValueKind::None;
}

bool isTextBlobType(TFieldType type)
{
    return type == ftMemo || type == ftFmtMemo || type == ftOraClob;
}

std::string decimalText(std::int64_t unscaled, int scale)
{
    return detail::scaledToText(unscaled, scale);
}

namespace detail {

// Truncates toward zero and takes the fraction's magnitude, so -1.25 becomes the day before day 0
// at 06:00, not 18:00 two days before. Both 0.25 and -0.25 give day 0 at 06:00; joinDateTime turns
// that back into 0.25.
bool splitDateTime(TDateTime value, std::int64_t& dayNumber, std::int64_t& milliseconds)
{
    // About 10 million days either side: far beyond any date the calendar code takes.
    if (!std::isfinite(value) || std::fabs(value) > 1e7)
        return false;
    // The whole part counts days; the fraction counts forward from midnight, also before day 0.
    const double whole = std::trunc(value);
    auto ms = static_cast<std::int64_t>(
        std::llround(std::fabs(value - whole) * static_cast<double>(kMillisecondsPerDay)));
    // The packet keeps milliseconds: a time within half a millisecond of midnight stays on its
    // own day at 23:59:59.999. Carrying it into the next day would move a date field's day, and
    // a time field has no day to carry into (nor has 31 December 9999 a next one).
    if (ms >= kMillisecondsPerDay)
        ms = kMillisecondsPerDay - 1;
    dayNumber = static_cast<std::int64_t>(whole) + kDayNumberOfDateTimeZero;
    milliseconds = ms;
    return true;
}

TDateTime joinDateTime(std::int64_t dayNumber, std::int64_t milliseconds)
{
    const auto whole = static_cast<double>(dayNumber - kDayNumberOfDateTimeZero);
    const double fraction =
        static_cast<double>(milliseconds) / static_cast<double>(kMillisecondsPerDay);
    // Before day 0 the time is subtracted, because the fraction counts away from zero there: day
    // -1 at 06:00 is -1.25, whereas adding would give -0.75.
    return whole < 0 ? whole - fraction : whole + fraction;
}

namespace {

struct SubtypeName
{
    TFieldType type;
    std::string_view name;
};

// Order matters: ftMemo is listed twice, and the lookup by type takes the first match, so it is
// written as "Text" while "WideText" is still understood when read.
constexpr std::array<SubtypeName, 10> kSubtypes{{
    {ftBlob, "Binary"},
    {ftMemo, "Text"},
    {ftGraphic, "Graphics"},
    {ftFmtMemo, "Formatted"},
    {ftParadoxOle, "Ole"},
    {ftDBaseOle, "dBASEOle"},
    {ftTypedBinary, "TypedBinary"},
    {ftOraBlob, "HBinary"},
    {ftOraClob, "HMemo"},
    {ftMemo, "WideText"},
}};

} // namespace

std::string_view blobSubtypeName(TFieldType type)
{
    for (const auto& entry : kSubtypes)
        if (entry.type == type)
            return entry.name;
    // A type outside the table gives an empty name.
    return {};
}

TFieldType blobTypeOfSubtype(std::string_view subtype)
{
    for (const auto& entry : kSubtypes)
        if (equalsNoCase(entry.name, subtype))
            return entry.type;
    // An unknown subtype is not an error; its value is treated as plain binary.
    return ftBlob;
}

// Stops at 10 to the 18th, the largest power of ten that a signed 64-bit integer holds. An
// exponent of 0 or less gives 1.
std::int64_t powerOfTen(int exponent)
{
    std::int64_t result = 1;
    for (int i = 0; i < exponent && i < 18; ++i)
        result *= 10;
    return result;
}

std::string scaledToText(std::int64_t unscaled, int scale, char decimalPoint)
{
    const bool negative = unscaled < 0;
    // Digits of the magnitude, computed without overflow for the lowest value.
    std::string digits;
    std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(unscaled)
                 : static_cast<std::uint64_t>(unscaled);
    // The body runs at least once, so zero yields the digit "0" rather than an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude > 0);
    // Pads with zeros until one digit stands before the point: -5 with scale 2 becomes "005" and
    // then "-0.05".
    if (scale > 0 && digits.size() <= static_cast<std::size_t>(scale))
        digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    std::string text = negative ? "-" : "";
    if (scale > 0) {
        const std::size_t whole = digits.size() - static_cast<std::size_t>(scale);
        text.append(digits, 0, whole);
        text += decimalPoint;
        text.append(digits, whole, std::string::npos);
    } else {
        text += digits;
    }
    return text;
}

// Reads an optional sign, digits and an optional point with decimals, rounding to scale places.
// Only '.' is taken as the point, whatever decimalPoint scaledToText was given. "5." and ".5" are
// accepted; a lone sign or point, spaces and exponents are not.
bool textToScaled(std::string_view text, int scale, std::int64_t& unscaled)
{
    std::size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
        negative = text[position] == '-';
        ++position;
    }
    // Accumulate the magnitude as unsigned with an overflow check.
    constexpr std::uint64_t kMax =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    std::uint64_t value = 0;
    bool anyDigit = false;
    auto addDigit = [&](int digit) {
        // Tests before multiplying, so the check itself cannot wrap: after 922337203685477580 a
        // digit 8 still fits, a 9 does not.
        if (value > (kMax - static_cast<std::uint64_t>(digit)) / 10)
            return false;
        value = value * 10 + static_cast<std::uint64_t>(digit);
        return true;
    };
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        anyDigit = true;
        if (!addDigit(text[position] - '0'))
            return false;
    }
    int decimals = 0;
    bool roundUp = false;
    if (position < text.size() && text[position] == '.') {
        ++position;
        for (; position < text.size() && text[position] >= '0' && text[position] <= '9';
             ++position) {
            anyDigit = true;
            if (decimals < scale) {
                if (!addDigit(text[position] - '0'))
                    return false;
                ++decimals;
            } else if (decimals == scale) {
                // The first surplus digit alone decides, and the sign is applied later, so halves
                // round away from zero: with scale 2, "1.235" gives 124 and "-1.235" gives -124.
                roundUp = text[position] >= '5';
                ++decimals; // the digits after this one decide nothing
            }
        }
    }
    if (!anyDigit || position != text.size())
        return false;
    // Fills up missing decimals: "1.5" with scale 2 becomes 150.
    for (; decimals < scale; ++decimals)
        if (!addDigit(0))
            return false;
    if (roundUp) {
        if (value >= kMax)
            return false;
        ++value;
    }
    // The magnitude 2 to the 63rd exists only as a negative number, the lowest 64-bit value.
    if (value == kMax && !negative)
        return false;
    unscaled = negative ? static_cast<std::int64_t>(static_cast<std::uint64_t>(0) - value)
                        : static_cast<std::int64_t>(value);
    return true;
}

// Counts days in the Gregorian calendar with 1 January of year 1 as day 1. Dates that do not exist
// return false.
bool dayNumberOf(int year, int month, int day, std::int64_t& dayNumber)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month))
        return false;
    static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const std::int64_t y = year - 1;
    int dayOfYear = kBefore[month - 1] + day;
    if (month > 2 && isLeapYear(year))
        ++dayOfYear;
    // Whole years before this one, plus their leap days, plus the day of the year: 1 March 2000 is
    // 729635 + 499 - 19 + 4 + 61 = 730180.
    dayNumber = 365 * y + y / 4 - y / 100 + y / 400 + dayOfYear;
    return true;
}

// Never returns normally, so a caller needs no error path after it.
void packetError(const std::string& what)
{
    throw EDatabaseError("Invalid data packet: " + what);
}

} // namespace detail
} // namespace vek
