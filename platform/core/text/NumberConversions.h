#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

struct RegionalSettings;

/// Whole numbers in decimal, or also in hexadecimal after "$", "x", "X", "0x" or "0X".
enum class IntegerDigits { Decimal, DecimalOrHex };

/// An optional sign, then at least one digit (see IntegerDigits) and nothing else, with a value
/// from minimum to maximum; false otherwise, result unchanged.
bool tryParseInteger(std::string_view text, std::int64_t minimum, std::int64_t maximum,
                     IntegerDigits digits, std::int64_t& result);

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
/// separators written are those of the settings. An empty pattern gives floatToStr. The text
/// never depends on the C library's locale.
std::string formatFloat(std::string_view pattern, double value, const RegionalSettings& settings);
/// The same for an extended-precision value, rounded from its own digits (not first to a
/// double).
std::string formatFloat(std::string_view pattern, long double value,
                        const RegionalSettings& settings);

/// The general number text: up to 15 significant digits, no trailing zeros, scientific
/// notation ("1.5E20", "1E-5") below 1E-4 and from 1E15 on.
std::string floatToStr(double value, const RegionalSettings& settings);
std::string floatToStr(long double value, const RegionalSettings& settings);

/// Text to floating point: optional sign, digits with the regional decimal separator, optional
/// exponent; blanks around are allowed. Throws EConvertError "'<text>' is not a valid floating
/// point value".
double strToFloat(std::string_view text, const RegionalSettings& settings);
bool tryStrToFloat(std::string_view text, const RegionalSettings& settings, double& result);
/// The same reading into the extended precision of long double.
bool tryStrToFloat(std::string_view text, const RegionalSettings& settings, long double& result);

} // namespace vek
