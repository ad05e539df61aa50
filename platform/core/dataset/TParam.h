#pragma once

#include "platform/core/dataset/FieldType.h"
#include "platform/core/dataset/Variant.h"
#include "platform/core/text/DateTime.h"

#include <cstdint>
#include <string>

namespace vek {

/// The direction of a parameter, in the platform's order.
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

/// One parameter of a query: a name, a data type, a direction and a value (unassigned until
/// set). The typed setters set the data type as the platform does (setAsInteger makes it
/// ftInteger); setValue keeps the data type unless it is still ftUnknown.
class TParam
{
public:
    TParam() = default;
    TParam(std::string name, TFieldType dataType, TParamType paramType)
        : m_name(std::move(name)), m_dataType(dataType), m_paramType(paramType)
    {
    }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    TFieldType dataType() const { return m_dataType; }
    void setDataType(TFieldType dataType) { m_dataType = dataType; }
    TParamType paramType() const { return m_paramType; }
    void setParamType(TParamType paramType) { m_paramType = paramType; }
    const Variant& value() const { return m_value; }

    /// Sets the value; while the data type is ftUnknown it is taken from the value's kind
    /// (whole numbers ftInteger, or ftLargeint outside 32 bits; ftFloat, ftCurrency,
    /// ftDateTime, ftString, ftBoolean); unassigned, null and arrays leave it ftUnknown.
    void setValue(Variant value);
    /// Makes the value unassigned again; the data type stays.
    void clear() { m_value = Variant(); }
    bool isNull() const { return m_value.isNull() || m_value.isUnassigned(); }

    void setAsInteger(std::int32_t value);
    void setAsLargeInt(std::int64_t value);
    void setAsSmallInt(std::int16_t value);
    void setAsFloat(double value);
    void setAsCurrency(double value);
    void setAsString(std::string value);
    void setAsBoolean(bool value);
    void setAsDate(TDateTime value);
    void setAsTime(TDateTime value);
    void setAsDateTime(TDateTime value);

private:
    std::string m_name;
    TFieldType m_dataType = ftUnknown;
    TParamType m_paramType = ptUnknown;
    Variant m_value;
};

} // namespace vek
