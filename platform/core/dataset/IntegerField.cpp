/*
 * Stores whole numbers as 64-bit values while its setters admit only the 32-bit range. Wider and
 * floating-point input is checked before it is stored, so a refused value leaves the record
 * unchanged.
 */
#include "platform/core/dataset/IntegerField.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/Field_p.h"
#include "platform/core/text/NumberConversions.h"

#include <limits>

namespace vek {

TIntegerField::TIntegerField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType)
    : TNumericField(dataSet, std::move(fieldName), dataType, 0)
{
}

std::int32_t TIntegerField::asInteger() const
{
    // The narrowing loses nothing for values stored by the setters here, as they keep to 32 bits.
    return static_cast<std::int32_t>(detail::wholeOf(value()));
}

void TIntegerField::setAsInteger(std::int32_t value)
{
    // Widening first selects the whole-number alternative of FieldValue, the one the loads above
    // expect.
    setValue(std::int64_t{value});
}

std::int64_t TIntegerField::asLargeInt() const
{
    return detail::wholeOf(value());
}

void TIntegerField::setAsLargeInt(std::int64_t value)
{
    // Both limits are themselves allowed: 2147483647 is stored and 2147483648 throws.
    if (value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        throw EDatabaseError(formatMessage("%s is not a valid value for field '%s'",
                                           {intToStr(value), fieldName()}));
    setValue(value);
}

double TIntegerField::asFloat() const
{
    return detail::floatOf(value());
}

void TIntegerField::setAsFloat(double value)
{
    // Rounding comes before the range test, so 2.5 is stored as 3, -2.5 as -3, and 2147483647.4
    // still fits.
    std::int32_t rounded = 0;
    if (!detail::tryRoundToInt32(value, rounded))
        throw EDatabaseError(formatMessage("%s is not a valid value for field '%s'",
                                           {floatToStr(value, regionalSettings()), fieldName()}));
    setAsInteger(rounded);
}

std::string TIntegerField::asString() const
{
    // wholeOf gives 0 for null, so this test is what tells an empty field from a stored 0.
    return isNull() ? std::string() : intToStr(asLargeInt());
}

void TIntegerField::setAsString(const std::string& value)
{
    // Empty text means null rather than 0, and never reaches strToInt.
    if (value.empty())
        clear();
    else
        setAsInteger(strToInt(value));
}

} // namespace vek
