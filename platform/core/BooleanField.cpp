/*
 * Gives a boolean field its typed and text access over the value TField stores; text is turned
 * into setAsBoolean or clear, so both ways in store alike.
 */
#include "platform/core/BooleanField.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <cctype>

namespace vek {

TBooleanField::TBooleanField(TClientDataSet& dataSet, std::string fieldName)
    : TField(dataSet, std::move(fieldName), ftBoolean, 0)
{
}

bool TBooleanField::asBoolean() const
{
    if (const auto* truth = std::get_if<bool>(&value()))
        return *truth;
    // Null reads as false here; asString asks isNull first to tell the two apart.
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
    std::string text = value;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    // Empty text makes the field null, the reverse of asString.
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
