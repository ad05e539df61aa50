/*
 * Builds tagged values and converts them on request. The kind decides which member counts:
 * m_integer serves whole numbers, truth values and currency, m_float serves floats and date-times,
 * and text and arrays have their own. Each conversion switches on the kind and ends in failCast
 * when it has no result. Unassigned converts like empty text or zero, while Null refuses every
 * conversion.
 */
#include "platform/core/dataset/Variant.h"

#include "platform/core/base/Exception.h"
#include "platform/core/text/DateTimeConversions.h"
#include "platform/core/text/NumberConversions.h"
#include "platform/core/text/RegionalSettings.h"

#include <cmath>
#include <cstdlib>

namespace vek {

Variant Variant::null()
{
    return Variant(VariantKind::Null);
}

Variant Variant::currency(double value)
{
    Variant result(VariantKind::Currency);
    // Currency is kept as a whole count of ten-thousandths, rounded to the nearest: 12.34567
    // becomes 123457, which reads back as 12.3457.
    result.m_integer = static_cast<std::int64_t>(std::llround(value * 10000.0));
    return result;
}

Variant Variant::dateTime(TDateTime value)
{
    Variant result(VariantKind::DateTime);
    result.m_float = value;
    return result;
}

Variant Variant::array(std::vector<Variant> elements)
{
    Variant result(VariantKind::Array);
    result.m_elements = std::move(elements);
    return result;
}

Variant Variant::byteArray(std::string_view bytes)
{
    std::vector<Variant> elements;
    elements.reserve(bytes.size());
    // The step through unsigned char keeps elements within 0 to 255; where char is signed, byte
    // 0xFF would otherwise become -1.
    for (const char byte : bytes)
        elements.emplace_back(static_cast<int>(static_cast<unsigned char>(byte)));
    return array(std::move(elements));
}

// These names appear in the text of conversion errors, so changing one changes the messages users
// see.
const char* Variant::kindName(VariantKind kind)
{
    switch (kind) {
    case VariantKind::Unassigned:
        return "Empty";
    case VariantKind::Null:
        return "Null";
    case VariantKind::Integer:
        return "Int64";
    case VariantKind::Float:
        return "Double";
    case VariantKind::Currency:
        return "Currency";
    case VariantKind::DateTime:
        return "Date";
    case VariantKind::String:
        return "String";
    case VariantKind::Boolean:
        return "Boolean";
    case VariantKind::Array:
        return "Array";
    }
    return "Unknown";
}

// Throws on every path, which is why the conversions can end with it and have no return after it.
void Variant::failCast(const char* target) const
{
    throw EConvertError(formatMessage("Could not convert variant of type (%s) into type (%s)",
                                      {kindName(m_kind), target}));
}

std::string Variant::toString(const RegionalSettings& settings) const
{
    switch (m_kind) {
    case VariantKind::Unassigned:
        return {};
    case VariantKind::Integer:
        return intToStr(m_integer);
    case VariantKind::Float:
        return floatToStr(m_float, settings);
    case VariantKind::Currency: {
        // Exact from the fixed-point value: a double would lose digits beyond 15.
        const bool negative = m_integer < 0;
        // Negating as unsigned also works for the lowest 64-bit value, whose positive counterpart
        // does not fit std::int64_t.
        const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(m_integer)
                                                 : static_cast<std::uint64_t>(m_integer);
        std::string text = negative ? "-" : "";
        text += std::to_string(magnitude / 10000);
        // Adding 10000 keeps the leading zeros of the fraction. For 10500 units the whole part is
        // 1 and the remainder 500, so "10500" loses its first digit to give "0500", trimmed to
        // "05": the result is 1.05 with a point as separator.
        std::string decimals = std::to_string(10000 + magnitude % 10000).substr(1);
        while (!decimals.empty() && decimals.back() == '0')
            decimals.pop_back();
        // A whole amount such as 20000 units has lost all its decimals by now and prints as "2"
        // with no separator.
        if (!decimals.empty()) {
            text.push_back(settings.decimalSeparator);
            text += decimals;
        }
        return text;
    }
    case VariantKind::DateTime:
        return dateTimeToStr(m_float, settings);
    case VariantKind::String:
        return m_text;
    case VariantKind::Boolean:
        return m_integer != 0 ? "True" : "False";
    case VariantKind::Null:
    case VariantKind::Array:
        break;
    }
    failCast("String");
}

double Variant::toDouble(const RegionalSettings& settings) const
{
    switch (m_kind) {
    case VariantKind::Unassigned:
        return 0;
    case VariantKind::Integer:
        return static_cast<double>(m_integer);
    case VariantKind::Float:
    case VariantKind::DateTime:
        return m_float;
    case VariantKind::Currency:
        return static_cast<double>(m_integer) / 10000.0;
    case VariantKind::Boolean:
        // True is -1 as a double but 1 in asInt64, so the two conversions are not interchangeable
        // for truth values.
        return m_integer != 0 ? -1 : 0;
    case VariantKind::String: {
        double value = 0;
        if (tryStrToFloat(m_text, settings, value))
            return value;
        break;
    }
    case VariantKind::Null:
    case VariantKind::Array:
        break;
    }
    failCast("Double");
}

std::int64_t Variant::asInt64() const
{
    if (m_kind == VariantKind::Integer)
        return m_integer;
    if (m_kind == VariantKind::Boolean)
        return m_integer != 0 ? 1 : 0;
    failCast("Int64");
}

std::int64_t Variant::currencyUnits() const
{
    // Hands out the raw units, so an amount of 12.5 returns 125000. Other kinds throw, as their
    // m_integer is not on this scale.
    if (m_kind != VariantKind::Currency)
        failCast("Currency");
    return m_integer;
}

TDateTime Variant::toDateTime(const RegionalSettings& settings) const
{
    switch (m_kind) {
    case VariantKind::String: {
        TDateTime value = 0;
        if (tryStrToDateTime(m_text, settings, value))
            return value;
        break;
    }
    case VariantKind::Null:
    case VariantKind::Array:
        break;
    default:
        // The remaining kinds use their numeric value as the date-time, so the whole number 2
        // becomes 2.0 and an unassigned value 0.
        return toDouble(settings);
    }
    failCast("Date");
}

} // namespace vek
