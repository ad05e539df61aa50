/*
 * Passes reads and writes on to the owning data set, with the field itself as the key, so a field
 * holds no value of its own. The typed accessors here are the fallbacks for conversions a field
 * type does not offer: each throws, and a subclass overrides those it supports.
 */
#include "platform/core/dataset/Field.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/ClientDataSet.h"

namespace vek {

TField::TField(TClientDataSet& dataSet, std::string fieldName, TFieldType dataType, int size)
    : m_dataSet(dataSet), m_fieldName(std::move(fieldName)), m_dataType(dataType), m_size(size)
{
}

TField::~TField() = default;

const std::string& TField::displayLabel() const
{
    return m_displayLabel.empty() ? m_fieldName : m_displayLabel;
}

int TField::displayWidth() const
{
    // A width of 0 or less means unset, and the type's own default applies.
    return m_displayWidth > 0 ? m_displayWidth : defaultDisplayWidth();
}

bool TField::isNull() const
{
    return std::holds_alternative<std::monostate>(value());
}

void TField::clear()
{
    // Going through setValue means a read-only field refuses to be cleared as well.
    setValue(std::monostate{});
}

const FieldValue& TField::value() const
{
    return m_dataSet.valueOf(*this);
}

void TField::setValue(FieldValue value)
{
    // The read-only test comes before the data set is asked to store anything. Subclass setters
    // rely on it and do not repeat it.
    if (m_readOnly)
        m_dataSet.databaseError(formatMessage("Field '%s' cannot be modified", {m_fieldName}));
    m_dataSet.setValueOf(*this, std::move(value));
}

const RegionalSettings& TField::regionalSettings() const
{
    return m_dataSet.regionalSettings();
}

void TField::accessError(const char* typeName) const
{
    throw EDatabaseError(
        formatMessage("Cannot access field '%s' as type %s", {m_fieldName, typeName}));
}

std::int32_t TField::asInteger() const
{
    // accessError is marked noreturn, which is why this and the getters below need no return
    // statement.
    accessError("Integer");
}

void TField::setAsInteger(std::int32_t)
{
    accessError("Integer");
}

std::int64_t TField::asLargeInt() const
{
    accessError("Largeint");
}

void TField::setAsLargeInt(std::int64_t)
{
    accessError("Largeint");
}

double TField::asFloat() const
{
    accessError("Float");
}

void TField::setAsFloat(double)
{
    accessError("Float");
}

std::string TField::asString() const
{
    accessError("String");
}

void TField::setAsString(const std::string&)
{
    accessError("String");
}

TDateTime TField::asDateTime() const
{
    accessError("DateTime");
}

void TField::setAsDateTime(TDateTime)
{
    accessError("DateTime");
}

bool TField::asBoolean() const
{
    accessError("Boolean");
}

void TField::setAsBoolean(bool)
{
    accessError("Boolean");
}

std::string TField::displayText() const
{
    // The call is virtual, so a type with no display format gets its own asString, and one that
    // lacks asString throws here.
    return asString();
}

} // namespace vek
