/*
 * Sets the value of a query parameter together with its data type. The typed setters overwrite
 * both, whereas setValue derives a type through dataTypeOf only while none is known. The Variant's
 * kind is coarser than the data type: several types share one kind, so m_dataType carries the
 * difference.
 */
#include "platform/core/dataset/TParam.h"

#include "platform/core/text/RegionalSettings.h"

#include <limits>

namespace vek {
namespace {

TFieldType dataTypeOf(const Variant& value)
{
    switch (value.kind()) {
    case VariantKind::Integer: {
        // Comparing as double is exact enough here: both 32-bit limits have exact doubles, so
        // 2147483647 gives ftInteger and 2147483648 gives ftLargeint.
        const double number = value.toDouble(RegionalSettings{});
        const bool narrow = number >= std::numeric_limits<std::int32_t>::min() &&
                            number <= std::numeric_limits<std::int32_t>::max();
        return narrow ? ftInteger : ftLargeint;
    }
    case VariantKind::Float:
        return ftFloat;
    case VariantKind::Currency:
        return ftCurrency;
    case VariantKind::DateTime:
        return ftDateTime;
    case VariantKind::String:
        return ftString;
    case VariantKind::Boolean:
        return ftBoolean;
    case VariantKind::Unassigned:
    case VariantKind::Null:
    case VariantKind::Array:
        break;
    }
    return ftUnknown;
}

} // namespace

void TParam::setValue(Variant value)
{
    // The type is read before value is moved from. Once known it stays: after a whole number, a
    // later text still leaves ftInteger. A null first value leaves the type open for the next one.
    if (m_dataType == ftUnknown)
        m_dataType = dataTypeOf(value);
    m_value = std::move(value);
}

void TParam::setAsInteger(std::int32_t value)
{
    m_dataType = ftInteger;
    m_value = Variant(static_cast<int>(value));
}

void TParam::setAsLargeInt(std::int64_t value)
{
    m_dataType = ftLargeint;
    m_value = Variant(value);
}

void TParam::setAsSmallInt(std::int16_t value)
{
    m_dataType = ftSmallint;
    // Held as a plain int; only ftSmallint records the narrower type.
    m_value = Variant(static_cast<int>(value));
}

void TParam::setAsFloat(double value)
{
    m_dataType = ftFloat;
    m_value = Variant(value);
}

void TParam::setAsCurrency(double value)
{
    m_dataType = ftCurrency;
    m_value = Variant::currency(value);
}

void TParam::setAsString(std::string value)
{
    m_dataType = ftString;
    m_value = Variant(std::move(value));
}

void TParam::setAsBoolean(bool value)
{
    m_dataType = ftBoolean;
    m_value = Variant(value);
}

void TParam::setAsDate(TDateTime value)
{
    // The time part of value is kept, not cut off. The same value given to setValue on an untyped
    // parameter would yield ftDateTime, so a date-only type has to be set explicitly.
    m_dataType = ftDate;
    m_value = Variant::dateTime(value);
}

void TParam::setAsTime(TDateTime value)
{
    m_dataType = ftTime;
    m_value = Variant::dateTime(value);
}

void TParam::setAsDateTime(TDateTime value)
{
    m_dataType = ftDateTime;
    m_value = Variant::dateTime(value);
}

} // namespace vek
