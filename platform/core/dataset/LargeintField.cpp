/*
 * Gives a 64-bit whole number field its typed reads and writes. Every setter ends in setValue with
 * a std::int64_t, or in clear for empty text, after its own range or syntax check. Reads go
 * through the detail helpers, which yield 0 for a null field, so only asString tells null apart
 * from zero.
 */
#include "platform/core/dataset/LargeintField.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/Field_p.h"
#include "platform/core/text/NumberConversions.h"

#include <cmath>
#include <limits>

namespace vek {

TLargeintField::TLargeintField(TClientDataSet& dataSet, std::string fieldName)
    : TNumericField(dataSet, std::move(fieldName), ftLargeint, 0)
{
}

std::int32_t TLargeintField::asInteger() const
{
    // Read at full width first, so that 2147483648 is reported in the error instead of wrapping in
    // the cast.
    const std::int64_t whole = asLargeInt();
    if (whole < std::numeric_limits<std::int32_t>::min()
        || whole > std::numeric_limits<std::int32_t>::max())
        throw EDatabaseError(formatMessage("%s is not a valid value for field '%s'",
                                           {intToStr(whole), fieldName()}));
    return static_cast<std::int32_t>(whole);
}

void TLargeintField::setAsInteger(std::int32_t value)
{
    setValue(std::int64_t{value});
}

std::int64_t TLargeintField::asLargeInt() const
{
    return detail::wholeOf(value());
}

void TLargeintField::setAsLargeInt(std::int64_t value)
{
    setValue(value);
}

double TLargeintField::asFloat() const
{
    return detail::floatOf(value());
}

void TLargeintField::setAsFloat(double value)
{
    // Halves round away from zero: 2.5 is stored as 3 and -2.5 as -3. The range is tested after
    // rounding and before the cast, which is undefined for a double outside 64 bits.
    const double rounded = std::round(value);
    // 2^63 is the first double beyond the range.
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        throw EDatabaseError(formatMessage("%s is not a valid value for field '%s'",
                                           {floatToStr(value, regionalSettings()), fieldName()}));
    setValue(static_cast<std::int64_t>(rounded));
}

std::string TLargeintField::asString() const
{
    // Without the null test a null field would read "0", since asLargeInt turns null into 0.
    return isNull() ? std::string() : intToStr(asLargeInt());
}

void TLargeintField::setAsString(const std::string& value)
{
    if (value.empty()) {
        clear();
        return;
    }
    std::int64_t whole = 0;
    if (!tryParseInteger(value, std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max(), IntegerDigits::Decimal, whole))
        throw EConvertError(formatMessage("'%s' is not a valid integer value", {value}));
    setValue(whole);
}

} // namespace vek
