/*
 * Stores every value of a text field as text and converts on access. The typed setters format
 * their value and pass it to setAsString, so the size limit applies to them too; the typed getters
 * parse what asString returns.
 */
#include "platform/core/dataset/StringField.h"

#include "platform/core/base/Exception.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/NumberConversions.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace vek {

TStringField::TStringField(TClientDataSet& dataSet, std::string fieldName, int size,
                           TFieldType dataType)
    : TField(dataSet, std::move(fieldName), dataType, size)
{
}

std::int32_t TStringField::asInteger() const
{
    return strToInt(asString());
}

void TStringField::setAsInteger(std::int32_t value)
{
    setAsString(intToStr(value));
}

std::int64_t TStringField::asLargeInt() const
{
    return strToInt(asString());
}

void TStringField::setAsLargeInt(std::int64_t value)
{
    setAsString(intToStr(value));
}

double TStringField::asFloat() const
{
    return strToFloat(asString(), regionalSettings());
}

void TStringField::setAsFloat(double value)
{
    setAsString(floatToStr(value, regionalSettings()));
}

std::string TStringField::asString() const
{
    if (const auto* text = std::get_if<std::string>(&value()))
        return *text;
    // Null reads as empty text, so a caller that must tell the two apart has to ask isNull.
    return {};
}

void TStringField::setAsString(const std::string& value)
{
    // A negative size counts as 0; cast directly it would become a huge limit and cut nothing.
    // With size 3, "abcd" is stored as "abc".
    const auto limit = static_cast<std::size_t>(std::max(size(), 0));
    setValue(value.size() > limit ? value.substr(0, limit) : value);
}

bool TStringField::asBoolean() const
{
    const std::string text = asciiUpper(asString());
    if (text == "TRUE" || text == "T")
        return true;
    if (text == "FALSE" || text == "F")
        return false;
    // Null and empty text end here too, as neither matches a word. The message calls asString
    // again to show the original spelling, not the uppercase copy.
    throw EConvertError(formatMessage("'%s' is not a valid boolean value", {asString()}));
}

void TStringField::setAsBoolean(bool value)
{
    setAsString(value ? "True" : "False");
}

} // namespace vek
