/*
 * Keeps a double in the record and converts other types on the way in and out. Numbers become
 * doubles before setValue, text is read and written with the regional settings, and null is tested
 * only where text is made, since the numeric getters read it as 0.
 */
#include "platform/core/dataset/FloatField.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/Field_p.h"
#include "platform/core/text/NumberConversions.h"

namespace vek {

TFloatField::TFloatField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType)
    : TNumericField(dataSet, std::move(fieldName), dataType, 0)
{
}

std::int32_t TFloatField::asInteger() const
{
    std::int32_t rounded = 0;
    // A null field passes as 0. The failing value is put into the message as regional text.
    if (!detail::tryRoundToInt32(asFloat(), rounded))
        throw EDatabaseError(formatMessage("%s is not a valid value for field '%s'",
                                           {asString(), fieldName()}));
    return rounded;
}

void TFloatField::setAsInteger(std::int32_t value)
{
    setValue(static_cast<double>(value));
}

std::int64_t TFloatField::asLargeInt() const
{
    return detail::wholeOf(value());
}

void TFloatField::setAsLargeInt(std::int64_t value)
{
    // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 is stored as
    // 9007199254740992.
    setValue(static_cast<double>(value));
}

double TFloatField::asFloat() const
{
    return detail::floatOf(value());
}

void TFloatField::setAsFloat(double value)
{
    setValue(value);
}

std::string TFloatField::asString() const
{
    return isNull() ? std::string() : floatToStr(asFloat(), regionalSettings());
}

void TFloatField::setAsString(const std::string& value)
{
    if (value.empty())
        clear();
    else
        setAsFloat(strToFloat(value, regionalSettings()));
}

} // namespace vek
