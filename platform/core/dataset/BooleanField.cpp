/*
 * Maps a truth value to and from text; null becomes empty text and empty text becomes null, so
 * both directions agree.
 */
#include "platform/core/dataset/BooleanField.h"

#include "platform/core/base/Exception.h"
#include "platform/core/text/AsciiCase.h"

#include <algorithm>
#include <cctype>

namespace vek {

TBooleanField::TBooleanField(TClientDataSet& dataSet, std::string fieldName)
    : TField(dataSet, std::move(fieldName), ftBoolean, 0)
{
}

bool TBooleanField::asBoolean() const
{
    // Null reads as false; callers that must tell the two apart need isNull.
    if (const auto* truth = std::get_if<bool>(&value()))
        return *truth;
    return false;
}

void TBooleanField::setAsBoolean(bool value)
{
    setValue(value);
}

std::string TBooleanField::asString() const
{
    if (isNull())
        return {};
    return asBoolean() ? "True" : "False";
}

void TBooleanField::setAsString(const std::string& value)
{
    // Upper-cased once for the comparisons; the error message quotes the value as given.
    const std::string text = asciiUpper(value);
    if (text.empty())
        clear();
    else if (text == "TRUE" || text == "T")
        setAsBoolean(true);
    else if (text == "FALSE" || text == "F")
        setAsBoolean(false);
    else
        throw EConvertError(formatMessage("'%s' is not a valid boolean value", {value}));
}

} // namespace vek
