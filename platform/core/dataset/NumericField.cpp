/*
 * Supplies the number conversions shared by the numeric fields and their display text. The detail
 * helpers accept whichever alternative a FieldValue holds and fall back to zero, while displayText
 * picks between the plain text and the format pattern.
 */
#include "platform/core/dataset/NumericField.h"

#include "platform/core/dataset/Field_p.h"
#include "platform/core/text/NumberConversions.h"

#include <cmath>
#include <limits>

namespace vek {

namespace detail {

bool tryRoundToInt32(double value, std::int32_t& result)
{
    if (!std::isfinite(value))
        return false;
    // Rounding comes before the range test: 2147483647.4 becomes 2147483647 and fits, 2147483647.5
    // becomes 2147483648 and is refused. On refusal result keeps its old value.
    const double rounded = std::round(value);
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return false;
    result = static_cast<std::int32_t>(rounded);
    return true;
}

std::int64_t wholeOf(const FieldValue& value)
{
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return *whole;
    if (const auto* number = std::get_if<double>(&value))
        return static_cast<std::int64_t>(std::llround(*number));
    // Null, text and truth values all end here.
    return 0;
}

double floatOf(const FieldValue& value)
{
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    if (const auto* whole = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*whole);
    return 0.0;
}

} // namespace detail

std::string TNumericField::displayText() const
{
    if (isNull())
        return {};
    if (m_displayFormat.empty())
        return asString();
    return formatFloat(m_displayFormat, asFloat(), regionalSettings());
}

} // namespace vek
