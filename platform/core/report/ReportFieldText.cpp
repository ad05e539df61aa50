/*
 * Chooses the text for a field value: its plain display form without a mask, or a number or date
 * format with one. Both paths run inside one try block, so a formatting failure blanks that field
 * instead of ending the build.
 */
#include "platform/core/report/ReportFieldText.h"

#include "platform/core/text/DateTimeConversions.h"
#include "platform/core/text/NumberConversions.h"

#include <cmath>
#include <exception>

namespace vek {
namespace {

using Kind = ReportValue::Kind;

std::string displayText(const ReportValue& value, const RegionalSettings& settings)
{
    // Without a mask every absent value is blank, numbers included; maskedText treats absent
    // numbers as zero instead.
    if (value.isNull)
        return {};
    switch (value.kind) {
    case Kind::Integer:
        return intToStr(value.integer);
    case Kind::Float:
        return floatToStr(value.number, settings);
    case Kind::Date:
        return dateToStr(value.number, settings);
    case Kind::DateTime:
        return dateTimeToStr(value.number, settings);
    case Kind::Time:
        return timeToStr(value.number, settings);
    case Kind::String:
        return value.text;
    case Kind::Unknown:
        break;
    }
    return {};
}

std::string maskedText(const ReportValue& value, std::string_view mask,
                       const RegionalSettings& settings)
{
    switch (value.kind) {
    // A mask has no effect on strings.
    case Kind::String:
        return displayText(value, settings);
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time:
        if (value.isNull)
            return {};
        return formatDateTime(mask, value.number, settings);
    // Integers have their own case because their value is held in a separate member from number.
    case Kind::Integer:
        return formatFloat(mask, value.isNull ? 0.0 : static_cast<double>(value.integer),
                           settings);
    case Kind::Float:
    case Kind::Unknown:
        break;
    }
    // Floats and values of unknown kind arrive here. An absent value of unknown kind is thus
    // formatted as zero, though it would print blank without a mask.
    const double number = value.isNull ? 0.0 : value.number;
    // Infinities and NaN have no digits to lay out.
    if (!std::isfinite(number))
        return {};
    return formatFloat(mask, number, settings);
}

} // namespace

std::string reportFieldText(const ReportValue& value, std::string_view mask,
                            const RegionalSettings& settings)
{
    try {
        if (mask.empty())
            return displayText(value, settings);
        return maskedText(value, mask, settings);
    } catch (const std::exception&) {
        // A value that cannot be formatted prints as an empty text; the report goes on.
        return {};
    }
}

} // namespace vek
