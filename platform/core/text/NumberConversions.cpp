#include "platform/core/text/NumberConversions.h"

#include "platform/core/base/Exception.h"
#include "platform/core/text/RegionalSettings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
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

// 15 significant digits, the precision the platform keeps for a double. to_chars, never the C
// library's printf: a Qt application sets the C locale from the environment, and printf would
// then write that locale's decimal point, which may take more than one byte.
Decimal toDecimal(long double magnitude)
{
    // 1234.5 is written as 1.23450000000000e+03, so the digits end up as 12345 after trimming and
    // the power 3 becomes exponent 4. Callers deal with NaN and infinity first and pass the
    // absolute value.
    Decimal result;
    if (magnitude == 0)
        return result;
    char buffer[64];
    // Precision 14 counts the digits after the point; with the one before it that makes 15.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                       std::chars_format::scientific, 14);
    // buffer: d.dddddddddddddde[+-]x...
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = text.find('e');
    for (const char c : text.substr(0, e))
        if (c != '.')
            result.digits.push_back(c);
    std::string_view exponent = text.substr(e + 1);
    // from_chars takes a leading minus but no plus, so the plus of an exponent has to go first.
    if (!exponent.empty() && exponent.front() == '+')
        exponent.remove_prefix(1);
    int power = 0;
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
    // Scientific form has one digit before the point and Decimal has none, hence the extra one.
    result.exponent = power + 1;
    while (!result.digits.empty() && result.digits.back() == '0')
        result.digits.pop_back();
    return result;
}

// Rounds half away from zero to the given number of decimals.
Decimal roundTo(Decimal value, int decimals)
{
    // The number of stored digits that survive. 1.005 is held as 1005 with exponent 1; two
    // decimals keep 3 digits, the next one is 5, and the result is 1.01 although the binary double
    // lies slightly below 1.005.
    const int keep = value.exponent + decimals;
    // With a negative keep the first digit lies at least two places past the last decimal wanted,
    // so it can't round up: 0.005 to one decimal has keep -1 and gives zero. With keep 0, as for
    // 0.05, the first digit still decides and yields 0.1.
    if (keep < 0 || value.digits.empty())
        return {};
    if (keep >= static_cast<int>(value.digits.size()))
        return value;
    const bool up = value.digits[static_cast<std::size_t>(keep)] >= '5';
    value.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // The carry runs left through the nines. For 9.96 to one decimal, 99 turns into 00, a 1
        // goes in front and the exponent grows to 2, which reads as 10.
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
    // Zero must come back with exponent 0, not the old one; 0.04 to one decimal ends here.
    // formatFloat recognises zero by the empty digits.
    if (value.digits.empty())
        return {};
    return value;
}

// Digit at a position counted from the decimal point (0 is the first integer digit's place
// for exponent 1); zero outside the digits.
char digitAt(const Decimal& value, int index)
{
    // The index counts from the first stored digit, so callers add the exponent to reach a decimal
    // place. For 0.05 (digit 5, exponent -1) the first decimal is index -1 and gives 0, the second
    // is index 0 and gives 5.
    if (index < 0 || index >= static_cast<int>(value.digits.size()))
        return '0';
    return value.digits[static_cast<std::size_t>(index)];
}

// What the placeholders of one section ask for. It is gathered before rendering because
// maxDecimals decides the rounding; integerPlaceholders only serves analyse in working out
// minIntegerDigits.
struct SectionLayout
{
    int integerPlaceholders = 0;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

std::vector<std::string_view> splitSections(std::string_view pattern)
{
    // There is at least one section, even for an empty pattern, so formatFloat may read the first
    // unchecked. The views point into the pattern and are valid only as long as its characters
    // are.
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A semicolon inside quotes is literal text, and a quote ends only at the same quote
        // character. One left open runs to the end of the pattern.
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
                // The last 0 after the point sets the minimum, counting any # before it: 0.0#0#
                // has a minimum of 3 decimals and a maximum of 4.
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
        case ',':
            layout.grouping = true;
            break;
        default:
            break;
        }
    }
    // Every place from the first 0 to the point must be filled. In #,##0 the first 0 follows three
    // # marks, so 4 - 3 gives one digit at least; 0## gives three.
    if (firstZero >= 0)
        layout.minIntegerDigits = layout.integerPlaceholders - firstZero;
    return layout;
}

std::string renderSection(std::string_view section, const SectionLayout& layout,
                          const Decimal& value, const RegionalSettings& settings)
{
    // Empty for values below 1, so 0.5 in #.## has no digit before the separator unless the
    // padding below adds one.
    std::string integerDigits;
    for (int i = 0; i < value.exponent; ++i)
        integerDigits.push_back(digitAt(value, i));
    if (static_cast<int>(integerDigits.size()) < layout.minIntegerDigits)
        integerDigits.insert(0, static_cast<std::size_t>(layout.minIntegerDigits)
                                    - integerDigits.size(), '0');
    std::string decimals;
    for (int i = 0; i < layout.maxDecimals; ++i)
        decimals.push_back(digitAt(value, value.exponent + i));
    // Trailing zeros go only down to the minimum: 1.5 in 0.0## starts with decimals 500 and keeps
    // 5. The size test comes first and also keeps back() off an empty string.
    while (static_cast<int>(decimals.size()) > layout.minDecimals && decimals.back() == '0')
        decimals.pop_back();

    std::string grouped;
    for (std::size_t i = 0; i < integerDigits.size(); ++i) {
        grouped.push_back(integerDigits[i]);
        // Separators are placed by the digits still to come, so 1234567 gets one with 6 and with 3
        // remaining. Padding zeros count as digits: 1234 in 000,000 gives 001,234 with a comma as
        // separator.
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
                // Placeholders whose zeros were trimmed write nothing.
                if (nextDecimal < decimals.size())
                    out.push_back(decimals[nextDecimal++]);
            } else if (!integerWritten) {
                // The first integer placeholder writes the whole integer part and the later ones
                // nothing, so a number with more digits than placeholders is not cut: 1234 in 0
                // gives 1234.
                out += grouped;
                integerWritten = true;
            }
            break;
        case '.':
            if (!afterPoint) {
                // A section such as .00 has no integer placeholder, so the point has to bring out
                // the integer part: 12.5 gives 12.50.
                if (!integerWritten) {
                    out += grouped;
                    integerWritten = true;
                }
                // No separator is left dangling when no decimals remain: 3 in 0.## gives 3.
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

std::string specialValueText(long double value)
{
    // NaN has to be tested first, because it compares false with 0 and would come out as INF.
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

} // namespace

bool tryParseInteger(std::string_view text, std::int64_t minimum, std::int64_t maximum,
                     IntegerDigits digits, std::int64_t& result)
{
    std::size_t i = 0;
    bool negative = false;
    // The sign stands before any hexadecimal prefix, so -$1F reads as -31.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (digits == IntegerDigits::DecimalOrHex) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("0x") || rest.starts_with("0X")) {
            base = 16;
            i += 2;
        } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
            base = 16;
            i += 1;
        }
    }
    // A sign or prefix with no digit after it is refused here, as is empty text.
    if (i == text.size())
        return false;
    // The magnitude is gathered unsigned, so that the lowest 64-bit value fits too.
    const std::uint64_t limit = negative ? (minimum > 0 ? 0 : 0 - static_cast<std::uint64_t>(minimum))
                                         : (maximum < 0 ? 0 : static_cast<std::uint64_t>(maximum));
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Starting at base marks a character as no digit until proven otherwise; letters in
        // decimal text fail the same test, as their values start at 10.
        unsigned digit = base;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        // Testing before multiplying avoids overflow. With limit 2147483647 and 214748364
        // gathered, a 7 still fits, while an 8 lowers the quotient to 214748363 and is refused.
        if (digit >= base || magnitude > (limit - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    // The limit covers only the bound on the side of the sign. With a minimum of 10, the text 5
    // passes the loop and is refused here.
    if (value < minimum || value > maximum)
        return false;
    result = value;
    return true;
}

bool tryStrToInt(std::string_view text, std::int32_t& result)
{
    std::int64_t value = 0;
    if (!tryParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), IntegerDigits::Decimal, value))
        return false;
    // The range passed above makes this narrowing lossless.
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
    // Widening a double to long double is exact, so both overloads share one path without changing
    // a digit.
    return formatFloat(pattern, static_cast<long double>(value), settings);
}

std::string formatFloat(std::string_view pattern, long double value,
                        const RegionalSettings& settings)
{
    if (!std::isfinite(value))
        return specialValueText(value);
    if (pattern.empty())
        return floatToStr(value, settings);
    const std::vector<std::string_view> sections = splitSections(pattern);
    std::string_view section = sections[0];
    SectionLayout layout = analyse(section);
    // The value is rounded by the first section before a section is chosen, so the choice follows
    // what would be shown: -0.04 in 0.0;(0.0);'none' counts as zero and gives none, while -0.05
    // gives (0.1).
    Decimal decimal = roundTo(toDecimal(std::fabs(value)), layout.maxDecimals);

    bool minus = false;
    if (decimal.digits.empty()) {
        if (sections.size() >= 3 && !sections[2].empty())
            section = sections[2];
    } else if (value < 0) {
        // A negative section of its own shows the sign by its literals, so -5 in 0;(0) gives (5).
        // Without one, or with an empty one, the first section is used and a minus goes before the
        // entire text, literals included.
        if (sections.size() >= 2 && !sections[1].empty())
            section = sections[1];
        else
            minus = true;
    }
    // Sections start at different places of the same pattern, so comparing the pointers tells
    // whether another one was chosen.
    if (section.data() != sections[0].data()) {
        layout = analyse(section);
        // Rounding restarts from the original value, since the new section may want more decimals
        // than the first kept: -1.234 in 0;0.00 needs 1.23, not 1.
        if (!decimal.digits.empty())
            decimal = roundTo(toDecimal(std::fabs(value)), layout.maxDecimals);
    }
    std::string text = renderSection(section, layout, decimal, settings);
    return minus ? "-" + text : text;
}

std::string floatToStr(double value, const RegionalSettings& settings)
{
    return floatToStr(static_cast<long double>(value), settings);
}

std::string floatToStr(long double value, const RegionalSettings& settings)
{
    if (!std::isfinite(value))
        return specialValueText(value);
    const Decimal decimal = toDecimal(std::fabs(value));
    if (decimal.digits.empty())
        return "0";
    std::string out = value < 0 ? "-" : "";
    const int exponent = decimal.exponent;
    // The exponent here is one above the scientific power. 1E15 has 16 and 0.00001 has -4, so both
    // go scientific; 0.0001 has -3 and stays plain.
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
        // The exponent is zero or negative here and its size is the number of zeros after the
        // separator: 0.05 has -1 and gets one.
        out.append(static_cast<std::size_t>(-exponent), '0');
        out += decimal.digits;
        return out;
    }
    // digitAt supplies the zeros that toDecimal trimmed: 1200 is held as 12 with exponent 4.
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
        // A plus is dropped because from_chars would refuse it at the start of a number.
        if (text[i] == '-')
            plain.push_back('-');
        ++i;
    }
    // Digits on both sides of the separator count together, so 5. and .5 are numbers but a lone
    // separator is not.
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
    // Whatever is left over makes the text no number, thousands separators included: 1,234 fails
    // under the United States settings.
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
    // A number outside the type's range, such as 1e400 for a double, fails here instead of
    // becoming infinity.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

// The C form with the decimal point moved into the exponent: "-12.5e3" becomes "-125e2". Digits,
// a sign and an "e" read the same in every C locale.
std::string withoutDecimalPoint(const std::string& plain)
{
    std::string out;
    long long exponent = 0;
    std::size_t i = 0;
    if (i < plain.size() && plain[i] == '-')
        out.push_back(plain[i++]);
    bool fraction = false;
    for (; i < plain.size() && plain[i] != 'e'; ++i) {
        if (plain[i] == '.') {
            fraction = true;
            continue;
        }
        out.push_back(plain[i]);
        if (fraction)
            --exponent;
    }
    if (i < plain.size()) {
        ++i;
        bool negative = false;
        if (plain[i] == '+' || plain[i] == '-')
            negative = plain[i++] == '-';
        long long written = 0;
        // Past a hundred thousand every value is zero or infinite: saturate there.
        for (; i < plain.size(); ++i)
            written = std::min(written * 10 + (plain[i] - '0'), 100000LL);
        exponent += negative ? -written : written;
    }
    out.push_back('e');
    out.append(std::to_string(exponent));
    return out;
}

// strtold, not from_chars: MinGW-w64's from_chars for long double rounds wrongly ("0.99",
// "4.1"), where its strtold and glibc's are correctly rounded. The text handed to it holds no
// decimal point, so the C library's locale (which Qt sets from the environment) cannot change
// how it reads.
bool readPlainLongDouble(std::string_view text, const RegionalSettings& settings,
                         long double& result)
{
    const std::string plain = plainNumber(text, settings);
    if (plain.empty())
        return false;
    const std::string digits = withoutDecimalPoint(plain);
    char* end = nullptr;
    errno = 0;
    const long double value = std::strtold(digits.c_str(), &end);
    // Out of range either way (overflow, or a value too small to keep) fails, as from_chars does.
    if (errno == ERANGE || end != digits.c_str() + digits.size() || !std::isfinite(value))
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
    return readPlainLongDouble(text, settings, result);
}

double strToFloat(std::string_view text, const RegionalSettings& settings)
{
    double result = 0;
    if (!tryStrToFloat(text, settings, result))
        throw EConvertError(formatMessage("'%s' is not a valid floating point value", {text}));
    return result;
}

} // namespace vek
